# The root certificate and key the device certificates are issued under, the
# subject settings of those certificates and the prefix of the key-pair store.
#
# Without PVPAD_ROOT_CERT and PVPAD_ROOT_KEY the openssl command makes a root of
# this build tree once, in build/generated/private/ (folder 0700, key 0600),
# from a configuration file of its own; nothing of it is in the sources. Its
# certificate is copied to build/generated/root-ca.pem for tests and hosts.
# src/CMakeLists.txt enciphers the two files as IDR_ROOT_PUBLIC and
# IDR_ROOT_PRIVATE.
set(PVPAD_ROOT_CERT "" CACHE FILEPATH "Root certificate (PEM) of a deployment; empty: one made for this build tree")
set(PVPAD_ROOT_KEY "" CACHE FILEPATH "Root private key (PEM) of a deployment; empty: one made for this build tree")
set(PVPAD_CERT_STATE "Berlin" CACHE STRING "State or province of the device certificates' subject")
set(PVPAD_CERT_LOCALITY "Berlin" CACHE STRING "Locality of the device certificates' subject")
set(PVPAD_CERT_EMAIL "devices@pennavox.example" CACHE STRING "E-mail address of the device certificates' subject")
set(PVPAD_CERT_CRL_URL "http://crl.pennavox.example/devices.crl" CACHE STRING
    "Revocation-list address in the device certificates")
# Stored key pairs can be read only with the prefix they were stored under.
set(PVPAD_KEY_PAIR_PREFIX "PvKeyPairStore#2013-Pennavox-Drv" CACHE STRING
    "32-character prefix of the key-pair store's key derivation")

set(_pvpad_private ${CMAKE_BINARY_DIR}/generated/private)
file(MAKE_DIRECTORY ${_pvpad_private})
file(CHMOD ${_pvpad_private} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

if(PVPAD_ROOT_CERT OR PVPAD_ROOT_KEY)
  if(NOT EXISTS "${PVPAD_ROOT_CERT}" OR NOT EXISTS "${PVPAD_ROOT_KEY}")
    message(FATAL_ERROR "PVPAD_ROOT_CERT and PVPAD_ROOT_KEY must both name existing PEM files")
  endif()
  set(PVPAD_ROOT_CERT_FILE "${PVPAD_ROOT_CERT}")
  set(PVPAD_ROOT_KEY_FILE "${PVPAD_ROOT_KEY}")
else()
  set(PVPAD_ROOT_CERT_FILE ${_pvpad_private}/root-cert.pem)
  set(PVPAD_ROOT_KEY_FILE ${_pvpad_private}/root-key.pem)
  if(NOT EXISTS ${PVPAD_ROOT_CERT_FILE} OR NOT EXISTS ${PVPAD_ROOT_KEY_FILE})
    find_program(PVPAD_OPENSSL_COMMAND openssl REQUIRED)
    set(_pvpad_root_conf ${_pvpad_private}/root-ca.cnf)
    file(WRITE ${_pvpad_root_conf}
"# The build tree's root of the device certificates; made once by CMake.
[req]
distinguished_name = root_dn
x509_extensions = root_ext
prompt = no
utf8 = yes

[root_dn]
C = DE
O = Pennavox GmbH
CN = Pennavox Device Root CA (build tree)

[root_ext]
subjectKeyIdentifier = hash
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
")
    file(REMOVE ${PVPAD_ROOT_CERT_FILE} ${PVPAD_ROOT_KEY_FILE})
    # -noenc: the key is read without a password by the library.
    execute_process(
      COMMAND ${PVPAD_OPENSSL_COMMAND} req -x509 -new -newkey rsa:2048 -noenc -sha256 -days 36525
              -config ${_pvpad_root_conf} -keyout ${PVPAD_ROOT_KEY_FILE} -out ${PVPAD_ROOT_CERT_FILE}
      RESULT_VARIABLE _pvpad_root_result
      OUTPUT_QUIET ERROR_VARIABLE _pvpad_root_error)
    if(NOT _pvpad_root_result EQUAL 0 OR NOT EXISTS ${PVPAD_ROOT_KEY_FILE})
      file(REMOVE ${PVPAD_ROOT_CERT_FILE} ${PVPAD_ROOT_KEY_FILE})
      message(FATAL_ERROR "openssl could not make the build's root certificate: ${_pvpad_root_error}")
    endif()
    message(STATUS "Made the build tree's root certificate: ${PVPAD_ROOT_CERT_FILE}")
  endif()
  file(CHMOD ${PVPAD_ROOT_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
configure_file(${PVPAD_ROOT_CERT_FILE} ${CMAKE_BINARY_DIR}/generated/root-ca.pem COPYONLY)

foreach(setting PVPAD_CERT_STATE PVPAD_CERT_LOCALITY)
  if(NOT ${setting} MATCHES "^[ -~]+$" OR ${setting} MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${setting} must be printable ASCII without quotation marks or backslashes")
  endif()
endforeach()
foreach(setting PVPAD_CERT_EMAIL PVPAD_CERT_CRL_URL)
  if(NOT ${setting} MATCHES "^[!-~]+$" OR ${setting} MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${setting} must be printable ASCII without blanks, quotation marks or backslashes")
  endif()
endforeach()
string(LENGTH "${PVPAD_KEY_PAIR_PREFIX}" _pvpad_prefix_length)
if(NOT PVPAD_KEY_PAIR_PREFIX MATCHES "^[ -~]+$" OR NOT _pvpad_prefix_length EQUAL 32)
  message(FATAL_ERROR "PVPAD_KEY_PAIR_PREFIX must be 32 printable ASCII characters")
endif()

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/CertSettings.h CONTENT
"// Generated from the PVPAD_CERT_ build settings; do not edit.
#pragma once

namespace pvpad::generated {
inline constexpr char kCertState[] = \"${PVPAD_CERT_STATE}\";
inline constexpr char kCertLocality[] = \"${PVPAD_CERT_LOCALITY}\";
inline constexpr char kCertEmail[] = \"${PVPAD_CERT_EMAIL}\";
inline constexpr char kCertCrlUrl[] = \"${PVPAD_CERT_CRL_URL}\";
}  // namespace pvpad::generated
" @ONLY)

string(HEX "${PVPAD_KEY_PAIR_PREFIX}" _pvpad_prefix_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _pvpad_prefix_bytes "${_pvpad_prefix_hex}")
set(PVPAD_KEY_PAIR_PREFIX_HEADER ${_pvpad_private}/KeyPairPrefix.h)
file(CONFIGURE OUTPUT ${PVPAD_KEY_PAIR_PREFIX_HEADER} CONTENT
"// Generated from the build setting PVPAD_KEY_PAIR_PREFIX; do not edit.
#pragma once
#include <cstddef>

namespace pvpad::generated {
inline constexpr char kKeyPairPrefix[] = {${_pvpad_prefix_bytes}0};
inline constexpr size_t kKeyPairPrefixLength = ${_pvpad_prefix_length};
}  // namespace pvpad::generated
" @ONLY)
file(CHMOD ${PVPAD_KEY_PAIR_PREFIX_HEADER} PERMISSIONS OWNER_READ OWNER_WRITE)
