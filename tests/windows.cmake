# The window tests: the password forms' hashes against OpenSSL.
find_package(OpenSSL 3 REQUIRED)
if(TARGET unit_windows)
  target_link_libraries(unit_windows PRIVATE OpenSSL::Crypto)
endif()
