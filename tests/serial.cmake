# The serial tests run the driver's serial code against the virtual serial pad.
if(TARGET unit_serial AND TARGET pvpad_virtual_serial)
  target_link_libraries(unit_serial PRIVATE pvpad_virtual_serial)
endif()
if(TARGET e2e_tests AND TARGET pvpad_virtual_serial)
  target_link_libraries(e2e_tests PRIVATE pvpad_virtual_serial)
endif()
