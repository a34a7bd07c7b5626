# Run as a test (cmake -DSOURCE_DIR=<tree> -P DocsCheck.cmake): the docs name
# only what is there, and a reader of the README finds every page of docs/.
#   - every back-quoted path under src/ in docs/*.md exists (a file or a
#     folder; a name with a wildcard or braces is no path);
#   - README.md links every docs/*.md as [...](docs/<page>.md).
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "DocsCheck: SOURCE_DIR not set")
endif()

set(faults "")
set(checked 0)
file(GLOB pages RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/docs/*.md")
foreach(page IN LISTS pages)
  # One list entry a line (file(STRINGS) would drop the blank ones).
  file(READ "${SOURCE_DIR}/${page}" text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX MATCHALL "`src/[^` ]*`" quoted "${line}")
    foreach(q IN LISTS quoted)
      string(REGEX REPLACE "^`(.*)`$" "\\1" path "${q}")
      math(EXPR checked "${checked} + 1")
      if(path MATCHES "[*{}<>]")
        list(APPEND faults "${page}:${number}: `${path}` is a pattern, not a path")
      elseif(NOT EXISTS "${SOURCE_DIR}/${path}")
        list(APPEND faults "${page}:${number}: `${path}` does not exist")
      endif()
    endforeach()
  endforeach()
  get_filename_component(name "${page}" NAME)
  file(READ "${SOURCE_DIR}/README.md" readme)
  string(FIND "${readme}" "](docs/${name})" at)
  if(at EQUAL -1)
    list(APPEND faults "README.md: no link to docs/${name}")
  endif()
endforeach()

if(faults)
  list(LENGTH faults n)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Docs check: ${n} fault(s):\n  ${text}")
endif()
message(STATUS "Docs check: ${checked} source paths exist, README links every page")
