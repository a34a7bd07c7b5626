# The display font test reads the console fonts itself (zlib).
if(TARGET unit_devices)
  find_package(ZLIB REQUIRED)
  target_link_libraries(unit_devices PRIVATE ZLIB::ZLIB)
endif()
