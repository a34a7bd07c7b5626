# The public header compiles as strict C99 and as C++, and the two compilers
# agree on every record's layout and every named number.
add_library(pvpad_header_c99 OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/header/HeaderC99.c)
target_include_directories(pvpad_header_c99 PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                    ${CMAKE_CURRENT_SOURCE_DIR}/header)
set_target_properties(pvpad_header_c99 PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                                                  C_EXTENSIONS OFF)
target_compile_options(pvpad_header_c99 PRIVATE -std=c99 -pedantic -Werror -Wall -Wextra)

add_executable(header_tests ${CMAKE_CURRENT_SOURCE_DIR}/header/HeaderLayoutTest.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/header/HeaderConstantsTest.cpp
                            $<TARGET_OBJECTS:pvpad_header_c99>)
target_include_directories(header_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/header)
target_compile_options(header_tests PRIVATE -pedantic)
target_link_libraries(header_tests PRIVATE pvpad_test_support pvpad_warnings)
gtest_discover_tests(header_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60 LABELS unit)
