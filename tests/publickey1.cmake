# pvpad_encipher --aes-sk makes "public1.enc" as the openssl command does:
# AES-256 CBC from a zero IV over the text padded with spaces.
find_program(PVPAD_TEST_OPENSSL openssl)
if(PVPAD_TEST_OPENSSL)
  add_test(NAME public_key1_aes_sk COMMAND ${CMAKE_COMMAND} -DENCIPHER=$<TARGET_FILE:pvpad_encipher>
           -DOPENSSL=${PVPAD_TEST_OPENSSL} -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/publickey1-scratch
           -P ${CMAKE_CURRENT_SOURCE_DIR}/publickey1/CheckAesSk.cmake)
  set_tests_properties(public_key1_aes_sk PROPERTIES LABELS unit TIMEOUT 60)
  # The step that builds IDR_PUBLIC1 when PVPAD_PUBLIC_KEY1_CERT is set, run
  # here on a certificate of the test's own.
  add_test(NAME public_key1_resource_step COMMAND ${CMAKE_COMMAND} -DENCIPHER=$<TARGET_FILE:pvpad_encipher>
           -DOPENSSL=${PVPAD_TEST_OPENSSL} -DKEY_FILE=${PVPAD_PUBLIC_KEY1_KEY_FILE}
           -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/publickey1-resource-scratch
           -P ${CMAKE_CURRENT_SOURCE_DIR}/publickey1/CheckResourceStep.cmake)
  set_tests_properties(public_key1_resource_step PROPERTIES LABELS unit TIMEOUT 60)
endif()
