# The HID tests (and the real-time decryption's) load the pad-communication library and its test variant.
foreach(t unit_devices unit_bindings unit_padcom unit_driver unit_security e2e_tests)
  if(TARGET ${t} AND TARGET pvPadCom)
    add_dependencies(${t} pvPadCom pvPadCom_nostats)
    # The control entries' declarations and constants (PadComApi.h).
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/padcom)
  endif()
endforeach()

# The hidapi backend's own test links the backend with a fake hidapi in place
# of the real library.
if(TARGET unit_padcom)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HIDAPI_HEADERS REQUIRED hidapi-hidraw)
  target_sources(unit_padcom PRIVATE
    ${PROJECT_SOURCE_DIR}/padcom/HidapiDevice.cpp ${PROJECT_SOURCE_DIR}/padcom/Device.cpp
    ${PROJECT_SOURCE_DIR}/padcom/InputChannel.cpp ${PROJECT_SOURCE_DIR}/padcom/Errors.cpp
    ${PROJECT_SOURCE_DIR}/padcom/model/StandaloneLog.cpp)
  target_include_directories(unit_padcom PRIVATE ${PROJECT_SOURCE_DIR}/padcom ${PROJECT_SOURCE_DIR}
                             ${HIDAPI_HEADERS_INCLUDE_DIRS})
endif()

# The code both side libraries share is reached from the tree's root.
if(TARGET unit_sidelib)
  target_include_directories(unit_sidelib PRIVATE ${PROJECT_SOURCE_DIR})
endif()
