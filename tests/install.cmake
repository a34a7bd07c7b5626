# What make install ships beside the libraries.
add_test(NAME install_udev_rule COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
         -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DRULES_DIR=${PVPAD_UDEV_RULES_DIR}
         -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/install-scratch -P ${CMAKE_CURRENT_SOURCE_DIR}/install/CheckUdevRule.cmake)
set_tests_properties(install_udev_rule PROPERTIES LABELS unit)
