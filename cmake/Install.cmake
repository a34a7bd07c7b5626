# make install: the driver with its SONAME, its neighbours, the header,
# pkg-config and CMake package files, the udev rule for the pads' hidraw nodes.
install(TARGETS pvpad EXPORT pvpadTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vgUiDriver LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET pvPadCom)
  install(TARGETS pvPadCom LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
# The tablet layer sits beside the driver, which loads it from its own folder.
if(TARGET pvWintab)
  install(TARGETS pvWintab LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS pvpad_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pvpad-virtual-serial)
  install(TARGETS pvpad-virtual-serial RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/PVPad.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/pvpad.pc.in ${CMAKE_BINARY_DIR}/pvpad.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pvpad.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(CMakePackageConfigHelpers)
install(EXPORT pvpadTargets NAMESPACE pvpad:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/pvpad)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pvpadConfig.cmake.in
  ${CMAKE_BINARY_DIR}/pvpadConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/pvpad)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/pvpadConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/pvpadConfig.cmake ${CMAKE_BINARY_DIR}/pvpadConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/pvpad)

# PVPAD_UDEV_RULES_DIR: see the top level (DESTDIR still applies).
install(FILES ${PROJECT_SOURCE_DIR}/udev/70-pvpad.rules ${PROJECT_SOURCE_DIR}/udev/70-pvpad-tablets.rules
        DESTINATION ${PVPAD_UDEV_RULES_DIR})
