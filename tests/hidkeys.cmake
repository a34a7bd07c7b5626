# The HID keys store's tests encipher their fixtures with the openssl command
# under the build's passphrase; the key file's mode is checked once more as an
# unprivileged user.
if(TARGET unit_security)
  target_include_directories(unit_security PRIVATE ${CMAKE_BINARY_DIR}/generated/private)
  add_test(NAME unprivileged.hidkeys
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/unprivileged/run-as-nobody.sh $<TARGET_FILE:unit_security> "HidKeysStore.*")
  set_tests_properties(unprivileged.hidkeys PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS unprivileged)
endif()
# The first generation's tests build encrypted reports with libcrypto.
if(TARGET unit_devices)
  find_package(OpenSSL 3 REQUIRED)
  target_link_libraries(unit_devices PRIVATE OpenSSL::Crypto)
endif()
# The end-to-end tests of the first generation make key lines the same way.
if(TARGET e2e_tests)
  target_include_directories(e2e_tests PRIVATE ${CMAKE_BINARY_DIR}/generated/private)
endif()
