# The virtual-device tests link the virtual pads' libraries.
if(TARGET unit_virtual AND TARGET pvpad_virtual_serial)
  target_link_libraries(unit_virtual PRIVATE pvpad_virtual_serial)
endif()
# The virtual HID pads' model (pen reports, ink raster) outside the library.
if(TARGET unit_virtual AND TARGET pvpadcom_model)
  target_link_libraries(unit_virtual PRIVATE pvpadcom_model)
endif()
