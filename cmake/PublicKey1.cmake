# The emulation's public key 1: the 32-character key text that "public1.enc"
# and the built-in "IDR_PUBLIC1" are enciphered with (AES-256 CBC, zero IV,
# space padding), and, when PVPAD_PUBLIC_KEY1_CERT names a PEM certificate,
# that resource itself. The key text reaches the library through a generated
# header of the build tree's private folder, and pvpad_encipher through a file
# of that folder (mode 0600).
if(NOT PVPAD_PUBLIC_KEY1_KEY MATCHES "^[ -~]+$")
  message(FATAL_ERROR "PVPAD_PUBLIC_KEY1_KEY must be printable ASCII")
endif()
string(LENGTH "${PVPAD_PUBLIC_KEY1_KEY}" _pvpad_public1_length)
if(NOT _pvpad_public1_length EQUAL 32)
  message(FATAL_ERROR "PVPAD_PUBLIC_KEY1_KEY must have 32 characters")
endif()
set(PVPAD_PUBLIC_KEY1_KEY_FILE ${CMAKE_BINARY_DIR}/generated/private/public1_key)
file(CONFIGURE OUTPUT ${PVPAD_PUBLIC_KEY1_KEY_FILE} CONTENT "${PVPAD_PUBLIC_KEY1_KEY}" @ONLY)
file(CHMOD ${PVPAD_PUBLIC_KEY1_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
string(HEX "${PVPAD_PUBLIC_KEY1_KEY}" _pvpad_public1_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _pvpad_public1_bytes "${_pvpad_public1_hex}")
set(PVPAD_PUBLIC_KEY1_HEADER ${CMAKE_BINARY_DIR}/generated/private/PublicKey1Settings.h)
file(CONFIGURE OUTPUT ${PVPAD_PUBLIC_KEY1_HEADER} CONTENT
"// Generated from PVPAD_PUBLIC_KEY1_KEY; do not edit.
#pragma once
#include <cstddef>

namespace pvpad::generated {
inline constexpr char kPublicKey1KeyText[] = {${_pvpad_public1_bytes}0};
inline constexpr size_t kPublicKey1KeyTextLength = ${_pvpad_public1_length};
}  // namespace pvpad::generated
" @ONLY)
file(CHMOD ${PVPAD_PUBLIC_KEY1_HEADER} PERMISSIONS OWNER_READ OWNER_WRITE)

if(PVPAD_PUBLIC_KEY1_CERT AND NOT EXISTS "${PVPAD_PUBLIC_KEY1_CERT}")
  message(FATAL_ERROR "PVPAD_PUBLIC_KEY1_CERT: no file ${PVPAD_PUBLIC_KEY1_CERT}")
endif()

# Adds IDR_PUBLIC1 to the resources of the calling directory when a
# certificate is set.
function(pvpad_add_public_key1_resource)
  if(NOT PVPAD_PUBLIC_KEY1_CERT)
    return()
  endif()
  get_filename_component(input "${PVPAD_PUBLIC_KEY1_CERT}" ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/enciphered/IDR_PUBLIC1)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/enciphered
    COMMAND pvpad_encipher --aes-sk ${PVPAD_PUBLIC_KEY1_KEY_FILE} ${input} ${output}
    DEPENDS pvpad_encipher ${input} ${PVPAD_PUBLIC_KEY1_KEY_FILE}
    COMMENT "Enciphering resource IDR_PUBLIC1"
    VERBATIM)
  pvpad_add_resource(IDR_PUBLIC1 ${output})
endfunction()
