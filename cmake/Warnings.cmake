# Warnings as errors on our own code; applied per target through pvpad_warnings.
add_library(pvpad_warnings INTERFACE)
target_compile_options(pvpad_warnings INTERFACE -Wall -Wextra -Werror)
# g++ 12 at -O2/-O3 reports -Wrestrict on std::basic_string's own inlined
# memcpy for string concatenation (a known false positive of that release);
# it stays a warning there instead of failing the optimised builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pvpad_warnings INTERFACE -Wno-error=restrict)
endif()
