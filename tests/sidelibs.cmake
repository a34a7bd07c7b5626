# A stand-in side library whose loading leaves a marker file: the tests copy it
# under the side libraries' names where the driver must never load from.
add_library(side-library-marker SHARED ${PROJECT_SOURCE_DIR}/tests/fixtures/MarkerLibrary.c)
set_target_properties(side-library-marker PROPERTIES
  NO_SONAME ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fixtures/side-library-marker)
if(TARGET e2e_tests)
  add_dependencies(e2e_tests side-library-marker)
  target_compile_definitions(e2e_tests PRIVATE
    PVPAD_MARKER_LIBRARY="$<TARGET_FILE:side-library-marker>")
  if(TARGET pvPadCom AND TARGET pvWintab)
    add_dependencies(e2e_tests pvPadCom pvWintab)
  endif()
endif()
