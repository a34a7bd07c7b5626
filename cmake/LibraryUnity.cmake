# The libraries compile as unity groups: the files of one folder share a few
# translation units, so the standard headers and the folder's own headers are
# parsed once for the group. A file's group within its folder comes from a hash
# of its path (a folder of n files has ceil(n / PVPAD_UNITY_FILES) groups), so a
# new file joins one group and leaves the other folders as they were (the
# files that compile alone count too).
#
# What a library file must avoid (it shares a translation unit with files of
# its folder): a name at namespace scope with internal linkage (`static`, an
# anonymous namespace, a `using` alias) that a file of the same folder defines
# too; `using namespace` outside a function; macros it does not #undef at its
# end. A clash shows as a redefinition error: rename the helper.
# PVPAD_UNITY=OFF builds one unit a file.
include(${CMAKE_CURRENT_LIST_DIR}/TestUnity.cmake)  # pvpad_unity_assign
option(PVPAD_UNITY "Compile the libraries as unity groups" ON)
set(PVPAD_UNITY_FILES 8 CACHE STRING "Files a library unity group aims at")
# Files that must compile alone (none: the X11 and FLTK headers, whose macros
# such as Status, None and Bool would break other files, stay with the toolkit
# files of src/platform/toolkit/).
set(PVPAD_UNITY_ALONE "")

function(pvpad_library_unity target)
  if(NOT PVPAD_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(folders "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "^\\$<")
      continue()
    endif()
    string(FIND "${src}" "${CMAKE_BINARY_DIR}/" in_build)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(in_build EQUAL 0 OR rel MATCHES "^\\.\\./")
      continue()  # generated sources stay alone
    endif()
    get_filename_component(folder ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND files_${key} ${src})
    list(APPEND folders ${key})
  endforeach()
  if(NOT folders)
    return()
  endif()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} n)
    math(EXPR groups "(${n} + ${PVPAD_UNITY_FILES} - 1) / ${PVPAD_UNITY_FILES}")
    foreach(src IN LISTS files_${key})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST PVPAD_UNITY_ALONE)
        continue()
      endif()
      pvpad_unity_assign(${target} ${src} ${target}_${key} ${groups})
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
