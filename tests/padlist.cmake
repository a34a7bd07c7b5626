# The pad admission list's check values against OpenSSL's SHA-512.
find_package(OpenSSL 3 REQUIRED)
foreach(target unit_model e2e_tests)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE OpenSSL::Crypto)
  endif()
endforeach()
