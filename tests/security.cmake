# The crypto tests check our primitives against OpenSSL and zlib as independent oracles.
if(TARGET unit_security)
  find_package(OpenSSL 3 REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(unit_security PRIVATE OpenSSL::Crypto ZLIB::ZLIB)
endif()
