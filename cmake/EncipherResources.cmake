# Enciphered built-in resources and the passphrase they are enciphered with.
#
#   pvpad_add_enciphered_resource(NAME FILE)
#
# enciphers FILE at build time with PVPAD_RESOURCE_PASSPHRASE (Blowfish, as the
# driver deciphers it) and embeds the result under NAME, like pvpad_add_resource.
# The passphrase reaches the tool through a file of the build tree (mode 0600),
# never a command line, and the library through a generated constant.
if(NOT PVPAD_RESOURCE_PASSPHRASE MATCHES "^[ -~]+$")
  message(FATAL_ERROR "PVPAD_RESOURCE_PASSPHRASE must be printable ASCII")
endif()
string(LENGTH "${PVPAD_RESOURCE_PASSPHRASE}" _pvpad_passphrase_length)
if(_pvpad_passphrase_length LESS 8)
  message(FATAL_ERROR "PVPAD_RESOURCE_PASSPHRASE must have at least 8 characters")
endif()

set(PVPAD_PASSPHRASE_FILE ${CMAKE_BINARY_DIR}/generated/private/resource_passphrase)
set(PVPAD_PASSPHRASE_HEADER ${CMAKE_BINARY_DIR}/generated/private/ResourcePassphrase.h)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/private)
file(CHMOD ${CMAKE_BINARY_DIR}/generated/private DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Written only when it changes, so an unchanged passphrase rebuilds nothing.
file(CONFIGURE OUTPUT ${PVPAD_PASSPHRASE_FILE} CONTENT "${PVPAD_RESOURCE_PASSPHRASE}" @ONLY)
file(CHMOD ${PVPAD_PASSPHRASE_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)

# The header holds the characters as numbers.
set(_pvpad_bytes "")
string(HEX "${PVPAD_RESOURCE_PASSPHRASE}" _pvpad_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _pvpad_bytes "${_pvpad_hex}")
file(CONFIGURE OUTPUT ${PVPAD_PASSPHRASE_HEADER} CONTENT
"// Generated from the build setting PVPAD_RESOURCE_PASSPHRASE; do not edit.
#pragma once
#include <cstddef>

namespace pvpad::generated {
inline constexpr char kResourcePassphrase[] = {${_pvpad_bytes}0};
inline constexpr size_t kResourcePassphraseLength = ${_pvpad_passphrase_length};
}  // namespace pvpad::generated
" @ONLY)
file(CHMOD ${PVPAD_PASSPHRASE_HEADER} PERMISSIONS OWNER_READ OWNER_WRITE)

# The rule alone: sets OUT_VAR to the enciphered file of this directory, for a
# table of its own (pvpad_embed_resource_table).
function(pvpad_encipher_resource OUT_VAR NAME FILE)
  get_filename_component(input "${FILE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/enciphered/${NAME})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/enciphered
    COMMAND pvpad_encipher ${PVPAD_PASSPHRASE_FILE} ${input} ${output}
    DEPENDS pvpad_encipher ${input} ${PVPAD_PASSPHRASE_FILE}
    COMMENT "Enciphering resource ${NAME}"
    VERBATIM)
  set(${OUT_VAR} ${output} PARENT_SCOPE)
endfunction()

function(pvpad_add_enciphered_resource NAME FILE)
  pvpad_encipher_resource(output ${NAME} ${FILE})
  pvpad_add_resource(${NAME} ${output})
endfunction()
