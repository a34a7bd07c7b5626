/*
 * Keeps the pad settings string in the current user's registry and updates the port and pad-type
 * fields of the driver globals. A read is cut to kShortStringMax characters and logged when the
 * file log is on; a missing key or value yields an empty string.
 */
#include "driver/PadSettings.h"

#include "base/FileLog.h"
#include "base/ShortString.h"
#include <mutex>
#include "state/DriverGlobals.h"
#include "platform/Codepage.h"
#include "platform/Registry.h"

namespace pvpad {
namespace {
constexpr std::string_view kDriverKey = "SOFTWARE\\Pennavox\\Driver";
constexpr std::string_view kPadSettingsValue = "PadSettings";
}  // namespace

std::string ReadRegistryPadSettings() {
  using platform::Hive;
  using platform::Registry;
  std::string result;
  GetFileLog().AddLine("GetRegistryPadSettings: Using registry key SOFTWARE\\Pennavox\\Driver");
  if (Registry::KeyExists(Hive::CurrentUser, kDriverKey)) {
    // A missing value reads as empty rather than failing.
    result = Registry::ReadString(Hive::CurrentUser, kDriverKey, kPadSettingsValue).value_or("");
    if (result.size() > size_t(kShortStringMax)) result.resize(kShortStringMax);
    auto& log = GetFileLog();
    if (log.Enabled()) log.AddLine("GetRegistryPadSettings: Result = " + platform::AnsiToUtf8(result));
  }
  return result;
}

bool WriteRegistryPadSettings(std::string_view settings) {
  return platform::Registry::WriteString(platform::Hive::CurrentUser, kDriverKey, kPadSettingsValue,
                                         settings);
}

void SetComPort(DriverGlobals& g, uint8_t port) {
  // The Wintab port code and the COM port are always set to the same value.
  g.WintabPortCode = port;
  g.ComPort = port;
}

void SetPadTypeText(DriverGlobals& g, std::string_view type) {
  // The LCD flag follows whether the type contains "lcd" in any case; "Pad LCD" sets it.
  g.PadHasLCD = platform::AnsiLowerCase(type).find("lcd") != std::string::npos;
  std::scoped_lock hold(g.ValueLock);
  g.PadTypeStr = std::string(type.substr(0, kShortStringMax));
}

}  // namespace pvpad
