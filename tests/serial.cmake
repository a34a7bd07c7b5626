# The serial tests run the driver's serial code against the virtual serial pad.
foreach(t unit_devices unit_driver e2e_tests)
  if(TARGET ${t} AND TARGET pvpad_virtual_serial)
    target_link_libraries(${t} PRIVATE pvpad_virtual_serial)
  endif()
endforeach()
