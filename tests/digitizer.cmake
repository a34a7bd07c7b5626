# The digitizer tests run the driver's hidraw reader against the virtual digitizer.
foreach(t unit_devices unit_platform e2e_tests)
  if(TARGET ${t} AND TARGET pvpad_virtual_digitizer)
    target_link_libraries(${t} PRIVATE pvpad_virtual_digitizer)
  endif()
endforeach()
if(TARGET e2e_tests AND TARGET pvpad-virtual-digitizer)
  add_dependencies(e2e_tests pvpad-virtual-digitizer)
endif()
