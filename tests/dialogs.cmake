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

# The host that runs dialog scenarios around shut-down in a process of its own
# (a crash or a hang shows as its exit status).
if(TARGET e2e_tests)
  add_executable(dialog_host ${CMAKE_CURRENT_SOURCE_DIR}/hosts/DialogHost.cpp)
  target_include_directories(dialog_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(dialog_host PRIVATE ${CMAKE_DL_LIBS} Threads::Threads pvpad_warnings)
  add_dependencies(e2e_tests dialog_host)
  target_compile_definitions(e2e_tests PRIVATE PVPAD_DIALOG_HOST="$<TARGET_FILE:dialog_host>")
endif()
