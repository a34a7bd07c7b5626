# The resource passphrase given as a file stays out of the configure cache.
add_test(NAME passphrase_file_setting COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
         -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/passphrase-scratch "-DGENERATOR=${CMAKE_GENERATOR}"
         -P ${CMAKE_CURRENT_SOURCE_DIR}/passphrase/CheckPassphraseFile.cmake)
set_tests_properties(passphrase_file_setting PROPERTIES LABELS unit TIMEOUT 120)
