# make install: the driver with its SONAME in the library folder, its side
# libraries in pvpad/ below it (where the driver looks after its own folder),
# the header, pkg-config and CMake package files, the host program, the udev
# rules and the build's root certificate; nothing outside the prefix.
set(PVPAD_SIDE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/pvpad)
if(PVPAD_UDEV_RULES_DIR)
  set(PVPAD_UDEV_RULES_DESTINATION ${PVPAD_UDEV_RULES_DIR})
else()
  set(PVPAD_UDEV_RULES_DESTINATION lib/udev/rules.d)
endif()

set(PVPAD_INSTALLED_TARGETS pvpad vgUiDriver pvpad_tool)
install(TARGETS pvpad EXPORT pvpadTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vgUiDriver LIBRARY DESTINATION ${PVPAD_SIDE_LIBDIR})
foreach(side pvPadCom pvWintab)
  if(TARGET ${side})
    install(TARGETS ${side} LIBRARY DESTINATION ${PVPAD_SIDE_LIBDIR})
    list(APPEND PVPAD_INSTALLED_TARGETS ${side})
  endif()
endforeach()
install(TARGETS pvpad_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pvpad-virtual-serial)
  install(TARGETS pvpad-virtual-serial RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND PVPAD_INSTALLED_TARGETS pvpad-virtual-serial)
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

# DESTDIR applies here too.
install(FILES ${PROJECT_SOURCE_DIR}/udev/70-pvpad.rules ${PROJECT_SOURCE_DIR}/udev/70-pvpad-tablets.rules
        DESTINATION ${PVPAD_UDEV_RULES_DESTINATION})
# The certificate only: its key stays in the build tree.
install(FILES ${CMAKE_BINARY_DIR}/generated/root-ca.pem DESTINATION ${CMAKE_INSTALL_DATADIR}/pvpad
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# What make install builds: the installed targets alone, no test or benchmark.
add_custom_target(pvpad_installed DEPENDS ${PVPAD_INSTALLED_TARGETS})
