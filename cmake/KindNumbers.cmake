# Run as a test (cmake -DSOURCE_DIR=<tree> -P KindNumbers.cmake): outside
# src/model/ a device kind is reached through its row, its name or a named
# set (model/DeviceKind.h), never through its number. Faults:
#   - a kind compared with a number (`Params.Kind >= 9`);
#   - a numeric `case` in a switch on a kind, a private constant for a kind,
#     a kind set to a number;
#   - a range of kinds (`Range(9, 17)`, a set of numbers, `kind < dkTopaz`);
#   - kind arithmetic (`kind - dkVireoGlyphTinzelM`, `Kind - 2`);
#   - a comparison with the kinds that only the rows may single out
#     (dkVireoGlyphV1: kfFirstGeneration; dkWacomExternal, dkWacomTabletPC:
#     the digitizer and tablet-PC sets).
# Comments and string literals are not read; an ordering is written with
# blanks around its operator (a template argument has none).
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "KindNumbers: SOURCE_DIR not set")
endif()

# What names a device kind: the identifiers that hold one.
set(kind "(^|[^A-Za-z0-9_])(kind|Kind|FKind|AKind|idKind|ADeviceKind|DeviceKind|HidType|InputDeviceType)")
set(num "[0-9]")
set(cmp "(==|!=|<=|>=|<|>)")
set(rowKinds "(dkVireoGlyphV1|dkWacomExternal|dkWacomTabletPC)")
set(rules
  "${kind}[ )]*${cmp}[ (]*${num}" "a kind compared with a number"
  "${num}[0-9]*[ )]*${cmp}[ (]*[A-Za-z0-9_.>()-]*${kind}([^A-Za-z0-9_]|$)" "a number compared with a kind"
  "Range\\([ ]*${num}" "a range of kind numbers"
  "constexpr[^=]*[^A-Za-z0-9_][A-Za-z0-9_]*Kind[A-Za-z0-9_]*[ ]*=[ ]*${num}" "a private kind number"
  "${kind}[ ]*=[ ]*${num}" "a kind set to a number"
  "TDeviceKindSet[ ]*[({][ ({]*${num}" "a set of kind numbers"
  "[ ](<|>|<=|>=)[ ]+[(]*dk[A-Z]" "an ordering of kinds (a range)"
  "dk[A-Z][A-Za-z0-9]*[)]*[ ]+(<|>|<=|>=)[ ]" "an ordering of kinds (a range)"
  "${kind}[ )]*[-+][ ]*[A-Za-z0-9_(]" "kind arithmetic"
  "dk[A-Z][A-Za-z0-9]*[ )]*[-+][ ]*[A-Za-z0-9_(]" "kind arithmetic"
  "[-+][ ]*dk[A-Z][A-Za-z0-9]*" "kind arithmetic"
  "(==|!=)[ (]*${rowKinds}([^A-Za-z0-9_]|$)" "a comparison with a kind its row names"
  "${rowKinds}[ )]*(==|!=)" "a comparison with a kind its row names"
  "case[ ]+${rowKinds}([^A-Za-z0-9_]|$)" "a comparison with a kind its row names")

set(faults "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src"
     "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.inc")
foreach(rel IN LISTS sources)
  if(rel MATCHES "^model/")
    continue()
  endif()
  file(READ "${SOURCE_DIR}/src/${rel}" text)
  # One list entry a line: list separators and brackets out first.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\\\" "" text "${text}")
  string(REPLACE "\\\"" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(inComment FALSE)
  set(switchDepth -1)  # brace depth of the switch on a kind we are in; -1: none
  set(depth 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Block comments, line comments, character and string literals.
    if(inComment)
      if(line MATCHES "\\*/")
        string(REGEX REPLACE "^.*\\*/" "" line "${line}")
        set(inComment FALSE)
      else()
        continue()
      endif()
    endif()
    string(REGEX REPLACE "\"[^\"]*\"" "\"\"" line "${line}")
    string(REGEX REPLACE "'[^']*'" "''" line "${line}")
    string(REGEX REPLACE "/\\*.*\\*/" "" line "${line}")
    string(REGEX REPLACE "//.*$" "" line "${line}")
    if(line MATCHES "/\\*")
      string(REGEX REPLACE "/\\*.*$" "" line "${line}")
      set(inComment TRUE)
    endif()
    if(line STREQUAL "")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    set(pairs "")
    if(line MATCHES "ind|dk|Range|TDeviceKindSet|HidType|InputDeviceType")
      set(pairs ${rules})
    endif()
    while(pairs)
      list(POP_FRONT pairs pattern what)
      if(line MATCHES "${pattern}")
        string(STRIP "${line}" shown)
        list(APPEND faults "src/${rel}:${number}: ${what}: ${shown}")
        break()
      endif()
    endwhile()
    # Numeric cases inside a switch on a kind.
    if(switchDepth GREATER -1 AND line MATCHES "(^|[^A-Za-z0-9_])case[ ]+[0-9]")
      string(STRIP "${line}" shown)
      list(APPEND faults "src/${rel}:${number}: a numeric case of a kind: ${shown}")
    endif()
    if(switchDepth EQUAL -1 AND line MATCHES "switch[ ]*\\(.*${kind}")
      set(switchDepth ${depth})
    endif()
    string(REGEX MATCHALL "{" opens "${line}")
    string(REGEX MATCHALL "}" closes "${line}")
    list(LENGTH opens o)
    list(LENGTH closes c)
    math(EXPR depth "${depth} + ${o} - ${c}")
    if(switchDepth GREATER -1 AND NOT depth GREATER switchDepth AND c GREATER 0)
      set(switchDepth -1)
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults n)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Kind numbers: ${n} fault(s) (use the kind's row or a named set):\n  ${text}")
endif()
message(STATUS "Kind numbers: ${checked} lines outside src/model/ name kinds by row or set")
