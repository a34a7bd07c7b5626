# The HID tests load the pad-communication library and its test variant.
foreach(t unit_devices unit_bindings unit_padcom unit_driver e2e_tests)
  if(TARGET ${t} AND TARGET pvPadCom)
    add_dependencies(${t} pvPadCom pvPadCom_nostats)
  endif()
endforeach()
