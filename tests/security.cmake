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
