# A host written in C99 from the public header alone (tests/hosts/CHost.c),
# run by the end-to-end tests in a process of its own.
if(TARGET e2e_tests)
  add_executable(c_host ${CMAKE_CURRENT_SOURCE_DIR}/hosts/CHost.c)
  set_target_properties(c_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  # Linked as C++: under the sanitizers the library needs their C++ runtime parts.
  set_target_properties(c_host PROPERTIES LINKER_LANGUAGE CXX)
  target_compile_options(c_host PRIVATE -pedantic)
  target_compile_definitions(c_host PRIVATE _POSIX_C_SOURCE=200809L)
  target_include_directories(c_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(c_host PRIVATE ${CMAKE_DL_LIBS} Threads::Threads pvpad_warnings)
  add_dependencies(e2e_tests c_host)
  target_compile_definitions(e2e_tests PRIVATE PVPAD_C_HOST="$<TARGET_FILE:c_host>")
endif()
