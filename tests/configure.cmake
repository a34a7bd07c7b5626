# Configuring without the test and benchmark packages succeeds: GoogleTest,
# Google Benchmark and libpng are sought only for what needs them.
add_test(NAME configure_without_test_packages
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/configure-scratch -DGENERATOR=${CMAKE_GENERATOR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/CheckConfigure.cmake)
set_tests_properties(configure_without_test_packages PROPERTIES LABELS unit TIMEOUT 300)
