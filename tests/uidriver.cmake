# The dialog engine's unit tests link the engine itself, not the library.
if(TARGET unit_uidriver)
  target_link_libraries(unit_uidriver PRIVATE vgui_engine)
endif()
