if(PVPAD_SANITIZE)
  string(REPLACE ";" "," _san "${PVPAD_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_san})
  add_compile_definitions(PVPAD_SANITIZED=1)
endif()
# The sanitizer builds serve reports, not a debugger: line tables (-g1) name
# the function, file and line of every frame a report prints, at a fraction
# of full debug info's compile and link time. Empty keeps the build type's -g.
set(PVPAD_SANITIZE_DEBUG_INFO "-g1" CACHE STRING "Debug info of a Debug sanitizer build")
if(PVPAD_SANITIZE AND PVPAD_SANITIZE_DEBUG_INFO)
  add_compile_options("$<$<CONFIG:Debug>:${PVPAD_SANITIZE_DEBUG_INFO}>")
endif()
