# The crypto tests check our primitives against OpenSSL and zlib as independent oracles.
if(TARGET unit_security)
  find_package(OpenSSL 3 REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(unit_security PRIVATE OpenSSL::Crypto ZLIB::ZLIB)
  # The resource test looks into the built library.
  add_dependencies(unit_security pvpad)
  # The build's passphrase file: the oracle enciphers the test resource with it.
  target_compile_definitions(unit_security PRIVATE PVPAD_PASSPHRASE_FILE="${PVPAD_PASSPHRASE_FILE}")
endif()
# The root-key and key-pair tests: the build's root certificate, the subject
# settings and the key-pair prefix; the key files' modes once more unprivileged.
if(TARGET unit_security)
  target_compile_definitions(unit_security PRIVATE
    PVPAD_ROOT_CA_PEM="${CMAKE_BINARY_DIR}/generated/root-ca.pem"
    PVPAD_TEST_CERT_STATE="${PVPAD_CERT_STATE}" PVPAD_TEST_CERT_LOCALITY="${PVPAD_CERT_LOCALITY}"
    PVPAD_TEST_CERT_EMAIL="${PVPAD_CERT_EMAIL}" PVPAD_TEST_CERT_CRL_URL="${PVPAD_CERT_CRL_URL}")
  add_test(NAME unprivileged.keypairs
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/unprivileged/run-as-nobody.sh $<TARGET_FILE:unit_security>
                   "KeyPairStorage.*")
  set_tests_properties(unprivileged.keypairs PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS unprivileged)
endif()
# The build's root key stays private and out of the sources.
add_test(NAME root_keys_private COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                        -DBINARY_DIR=${CMAKE_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckRootKeys.cmake)
set_tests_properties(root_keys_private PROPERTIES LABELS unit)
