#pragma once
// The registry as the driver sees it: two file-backed hives with Windows
// semantics (key paths and value names case-insensitive, string and 32-bit
// values). Text is Windows-1252 here and UTF-8 in the files.
//   HKEY_CURRENT_USER   ${XDG_CONFIG_HOME:-~/.config}/Pennavox/registry.reg
//   HKEY_LOCAL_MACHINE  /etc/Pennavox/registry.reg
// PVPAD_REGISTRY_DIR moves both (HKCU.reg, HKLM.reg in that folder).
// Writes are atomic (temporary file, rename) and serialised across processes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::platform {

enum class Hive { CurrentUser, LocalMachine };

class Registry {
 public:
  // Key paths use "\" as in Windows ("SOFTWARE\\Pennavox\\Driver"); "" or "@" names the default value.
  static std::optional<std::string> ReadString(Hive hive, std::string_view key, std::string_view name);
  static std::optional<uint32_t> ReadDword(Hive hive, std::string_view key, std::string_view name);
  static bool WriteString(Hive hive, std::string_view key, std::string_view name, std::string_view value);
  static bool WriteDword(Hive hive, std::string_view key, std::string_view name, uint32_t value);
  static bool DeleteValue(Hive hive, std::string_view key, std::string_view name);
  static bool KeyExists(Hive hive, std::string_view key);
  static std::vector<std::string> ValueNames(Hive hive, std::string_view key);
  // The file that holds the hive.
  static std::string HivePath(Hive hive);
};

}  // namespace pvpad::platform
