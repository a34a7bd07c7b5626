# The tablet layer's tests link its parts and load the built library.
if(TARGET unit_wintab AND TARGET pvWintab)
  target_link_libraries(unit_wintab PRIVATE pvwintab_objects)
  add_dependencies(unit_wintab pvWintab pvWintab_nocsrext)
endif()
# The capture tests install the layer beside the driver.
if(TARGET e2e_tests AND TARGET pvWintab)
  add_dependencies(e2e_tests pvWintab pvWintab_nocsrext)
  target_include_directories(e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/wintab)
endif()
# The tablet component's tests load the built layer.
if(TARGET unit_devices AND TARGET pvWintab)
  add_dependencies(unit_devices pvWintab pvWintab_nocsrext)
endif()
