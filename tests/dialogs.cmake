# The dialog binding's and the dialog library's tests load the real
# libvgUiDriver.so from the build's lib folder, and a variant built from the
# same sources without one entry point.
if(TARGET unit_bindings OR TARGET unit_uidriver)
  pvpad_add_vgui_library(vgUiDriverWithoutRaw)
  target_compile_definitions(vgUiDriverWithoutRaw PRIVATE VGUI_OMIT_VARIABLE_SET_VALUE_RAW)
  set_target_properties(vgUiDriverWithoutRaw PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fixtures)
endif()
foreach(t unit_bindings unit_uidriver)
  if(TARGET ${t})
    add_dependencies(${t} vgUiDriver vgUiDriverWithoutRaw)
    target_compile_definitions(${t} PRIVATE PVPAD_TEST_FIXTURE_DIR="${CMAKE_BINARY_DIR}/test-fixtures")
  endif()
endforeach()
