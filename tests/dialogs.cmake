# The dialog binding's tests load the real libvgUiDriver.so from the build's lib
# folder, and a variant built from the same sources without one entry point.
if(TARGET unit_dialogs)
  pvpad_add_vgui_library(vgUiDriverWithoutRaw)
  target_compile_definitions(vgUiDriverWithoutRaw PRIVATE VGUI_OMIT_VARIABLE_SET_VALUE_RAW)
  set_target_properties(vgUiDriverWithoutRaw PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fixtures)

  add_dependencies(unit_dialogs vgUiDriver vgUiDriverWithoutRaw)
  target_compile_definitions(unit_dialogs PRIVATE
    PVPAD_TEST_FIXTURE_DIR="${CMAKE_BINARY_DIR}/test-fixtures")
endif()
