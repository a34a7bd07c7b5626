# Test programs compile as a few unity translation units each: most of a test
# file's compile time is gtest's and the standard library's templates, which a
# unity unit instantiates once for all its files. A file's group comes from a
# hash of its path, so a new file joins one group and leaves the others as
# they were.
#
# What a test file must avoid (its group shares one translation unit with other
# files of the same program): defining a name at namespace scope (also in an
# anonymous namespace, also `using X = ...`) that another test file of the
# program defines too; `using namespace` outside a function; macros it does not
# #undef at its end. A clash shows as a redefinition error: rename the helper
# (or make it a fixture member). PVPAD_TEST_UNITY=OFF builds one unit a file.
option(PVPAD_TEST_UNITY "Compile the test programs as unity groups" ON)
set(PVPAD_TEST_UNITY_GROUPS 4 CACHE STRING "Unity groups of each test program")
# Test files that must compile alone (none today).
set(PVPAD_TEST_UNITY_ALONE "")

# pvpad_unity_assign(TARGET SOURCE PREFIX GROUPS): SOURCE joins the unity
# group PREFIX_<n> of TARGET, n from a hash of its path, 0 <= n < GROUPS.
function(pvpad_unity_assign target src prefix groups)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  string(MD5 hash "${rel}")
  string(SUBSTRING "${hash}" 0 6 hash)
  math(EXPR group "0x${hash} % ${groups}")
  set_property(SOURCE ${src} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${prefix}_${group}")
endfunction()

function(pvpad_test_unity target)
  if(NOT PVPAD_TEST_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "^\\$<")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(NOT rel MATCHES "^tests/")
      continue()  # library sources a test program compiles itself stay alone
    endif()
    if(rel IN_LIST PVPAD_TEST_UNITY_ALONE)
      continue()
    endif()
    pvpad_unity_assign(${target} ${src} ${target} ${PVPAD_TEST_UNITY_GROUPS})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
