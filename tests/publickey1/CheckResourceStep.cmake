# The build step of IDR_PUBLIC1 (cmake/PublicKey1.cmake's command, with the
# build's key file) over a certificate of the openssl command: the output
# deciphers with openssl to the certificate padded with spaces, which openssl
# reads again. The key text is never printed.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ${SCRATCH}/public1.key
                        -out ${SCRATCH}/public1.pem -subj /CN=Resource-Step -days 2
                RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "openssl req failed: ${made}")
endif()
execute_process(COMMAND ${ENCIPHER} --aes-sk ${KEY_FILE} ${SCRATCH}/public1.pem ${SCRATCH}/IDR_PUBLIC1
                RESULT_VARIABLE enciphered OUTPUT_QUIET ERROR_QUIET)
if(NOT enciphered EQUAL 0)
  message(FATAL_ERROR "pvpad_encipher --aes-sk failed: ${enciphered}")
endif()
file(READ ${SCRATCH}/public1.pem pem)
file(READ ${SCRATCH}/IDR_PUBLIC1 output_hex HEX)
string(LENGTH "${pem}" pem_length)
string(LENGTH "${output_hex}" output_hex_length)
math(EXPR output_length "${output_hex_length} / 2")
math(EXPR padded_length "(${pem_length} + 15) / 16 * 16")
if(NOT output_length EQUAL padded_length)
  message(FATAL_ERROR "IDR_PUBLIC1 has ${output_length} bytes, not ${padded_length}")
endif()
file(READ ${KEY_FILE} key_hex HEX)
execute_process(COMMAND ${OPENSSL} enc -d -aes-256-cbc -nopad -iv 00000000000000000000000000000000 -K ${key_hex}
                        -in ${SCRATCH}/IDR_PUBLIC1 -out ${SCRATCH}/deciphered.pem
                RESULT_VARIABLE deciphered OUTPUT_QUIET ERROR_QUIET)
if(NOT deciphered EQUAL 0)
  message(FATAL_ERROR "openssl enc -d failed: ${deciphered}")
endif()
math(EXPR spaces "${padded_length} - ${pem_length}")
string(REPEAT " " ${spaces} padding)
file(READ ${SCRATCH}/deciphered.pem plain)
if(NOT plain STREQUAL "${pem}${padding}")
  message(FATAL_ERROR "IDR_PUBLIC1 deciphers to other text than the space-padded certificate")
endif()
execute_process(COMMAND ${OPENSSL} x509 -noout -subject -in ${SCRATCH}/deciphered.pem
                RESULT_VARIABLE read OUTPUT_VARIABLE subject ERROR_QUIET)
if(NOT read EQUAL 0 OR NOT subject MATCHES "Resource-Step")
  message(FATAL_ERROR "openssl does not read the deciphered certificate: ${read} ${subject}")
endif()
