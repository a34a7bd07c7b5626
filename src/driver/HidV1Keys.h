#pragma once
// What the first-generation pads take from the key store and the ciphers.
#include "devices/hid/HidInputVGV1.h"

namespace pvpad {

// The store's keys of a serial number and, when there are any, the built-in
// key last; one AES block decrypted by name ("AES").
THidV1KeyServices DriverHidV1KeyServices();

}  // namespace pvpad
