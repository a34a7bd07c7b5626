#pragma once
// COM numbers and the device paths they map to, and why a port's device did
// not open. The host program links this too (the ports library), so what it
// tells a user matches what the driver did.
//
// COM numbers map to device paths: the registry values "COM<n>" under
// SOFTWARE\Pennavox\Driver\Ports (HKCU, then HKLM), then the fixed rule
// COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31,
// which "FixedRule"=dword:0 in that key switches off (the machine's value
// for everyone; a user's value may switch it off, never back on).
#include <optional>
#include <string>
#include <string_view>

namespace pvpad::platform {

inline constexpr std::string_view kPortsKey = "SOFTWARE\\Pennavox\\Driver\\Ports";

// "COM9" for 1 to 9, "\\.\COM10" from 10 on (the names the log shows).
std::string ComPortName(int number);
// The device path of a COM number; none when nothing maps it.
std::optional<std::string> ComPortPath(int number);
// The COM number a device path maps to (registry first, then the fixed rule); 0 for none.
int ComNumberOfPath(std::string_view path);
// Whether the fixed rule is on: neither hive switches it off (the default).
bool FixedPortRuleEnabled();

enum class TPortFault { None, Missing, InUse, NoPermission, Other };

struct TPortOpenError {
  TPortFault Fault = TPortFault::None;
  int Errno = 0;      // of the open or the lock; 0 for None and Missing
  std::string Group;  // NoPermission: the device node's group, "" when it has no name
  // "in use by another program", "no permission (group dialout)", the
  // system's text of Errno, "the port does not exist"; "" for None.
  std::string Text() const;
};

// Opens the device exclusively (TIOCEXCL plus an advisory flock, which also
// holds against root) and closes it again at once; Fault None when it could be held.
TPortOpenError PortOpenError(const std::string& path);
// PortOpenError's None: the port probe's test.
bool CanOpenPortPath(const std::string& path);

// The exclusive open itself: the descriptor, or -1 with the reason.
int OpenPortExclusive(const std::string& path, TPortOpenError& error);
// Clears the exclusive mode, then closes (which drops the flock).
void ClosePortExclusive(int fd);

}  // namespace pvpad::platform
