#pragma once
// Who and where we run: the machine's identity and the user's name, as the
// key-pair storage binds keys to them.
#include <cstdint>
#include <string>

namespace pvpad::platform {

// 32 bits of the machine's identity (/etc/machine-id, or D-Bus's copy): the
// four 32-bit words of its 128 bits combined by exclusive or; 0 when unknown.
uint32_t MachineId32();
// The user's login name from the password database ($USER when it has no
// entry), in Windows-1252, at most 256 characters; empty when unknown.
std::string UserName();

}  // namespace pvpad::platform
