# The window tests: the password forms' hashes against OpenSSL.
if(TARGET unit_windows)
  target_link_libraries(unit_windows PRIVATE OpenSSL::Crypto)
endif()
