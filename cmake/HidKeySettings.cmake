# The HID pad keys' passphrase and the built-in first-generation key reach the
# library through a generated header of the build tree's private folder.
if(NOT PVPAD_HID_KEY_PASSPHRASE MATCHES "^[ -~]+$")
  message(FATAL_ERROR "PVPAD_HID_KEY_PASSPHRASE must be printable ASCII")
endif()
if(NOT PVPAD_HID_V1_BUILTIN_KEY MATCHES "^([0-9A-Fa-f][0-9A-Fa-f])*$")
  message(FATAL_ERROR "PVPAD_HID_V1_BUILTIN_KEY must be hexadecimal bytes")
endif()
string(LENGTH "${PVPAD_HID_KEY_PASSPHRASE}" _pvpad_hid_length)
string(HEX "${PVPAD_HID_KEY_PASSPHRASE}" _pvpad_hid_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _pvpad_hid_bytes "${_pvpad_hid_hex}")
string(TOUPPER "${PVPAD_HID_V1_BUILTIN_KEY}" _pvpad_hid_builtin)
set(PVPAD_HID_KEY_HEADER ${CMAKE_BINARY_DIR}/generated/private/HidKeySettings.h)
file(CONFIGURE OUTPUT ${PVPAD_HID_KEY_HEADER} CONTENT
"// Generated from PVPAD_HID_KEY_PASSPHRASE and PVPAD_HID_V1_BUILTIN_KEY; do not edit.
#pragma once
#include <cstddef>

namespace pvpad::generated {
inline constexpr char kHidKeyPassphrase[] = {${_pvpad_hid_bytes}0};
inline constexpr size_t kHidKeyPassphraseLength = ${_pvpad_hid_length};
inline constexpr char kHidV1BuiltinKeyHex[] = \"${_pvpad_hid_builtin}\";
}  // namespace pvpad::generated
" @ONLY)
file(CHMOD ${PVPAD_HID_KEY_HEADER} PERMISSIONS OWNER_READ OWNER_WRITE)
