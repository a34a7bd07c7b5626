# The tablet layer's tests link its parts and load the built library.
if(TARGET unit_wintab AND TARGET pvWintab)
  target_link_libraries(unit_wintab PRIVATE pvwintab_objects)
  add_dependencies(unit_wintab pvWintab pvWintab_nocsrext)
endif()
