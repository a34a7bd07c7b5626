# Stand-ins for libcrypto.so.3 that the OpenSSL binding refuses: one without
# CRYPTO_memdup, one with an OpenSSL 1.1 version number. Each is a file named
# libcrypto.so.3 in a folder of its own.
function(pvpad_add_openssl_stub NAME VERSION)
  add_library(${NAME} SHARED ${PROJECT_SOURCE_DIR}/tests/fixtures/OpenSslStub.c)
  target_compile_definitions(${NAME} PRIVATE PVPAD_STUB_VERSION=${VERSION} ${ARGN})
  set_target_properties(${NAME} PROPERTIES
    OUTPUT_NAME crypto PREFIX lib SUFFIX .so.3 NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fixtures/${NAME})
endfunction()
pvpad_add_openssl_stub(openssl-no-memdup 0x30000000UL PVPAD_STUB_NO_MEMDUP)
pvpad_add_openssl_stub(openssl-old 0x1010100fUL)
# A complete one whose loading leaves a marker file: where it must never be loaded from.
pvpad_add_openssl_stub(openssl-marker 0x30000000UL PVPAD_STUB_MARKER)

foreach(t unit_security e2e_tests)
  if(TARGET ${t})
    add_dependencies(${t} openssl-no-memdup openssl-old openssl-marker)
    target_compile_definitions(${t} PRIVATE PVPAD_TEST_FIXTURE_DIR_OPENSSL="${CMAKE_BINARY_DIR}/test-fixtures")
  endif()
endforeach()
