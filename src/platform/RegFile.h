#pragma once
// The hive file in the registry export format (REGEDIT4), parsed and written:
//   REGEDIT4
//
//   [SOFTWARE\Pennavox\Driver]
//   "Name"="text"            inside the quotes \\ is a backslash, \" a quote
//   "Count"=dword:0000000a
//   @="default value"
// Text here is UTF-8 as in the file. Lines that cannot be parsed are skipped;
// values of other types (hex:...) are kept as their raw lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::platform::reg {

struct Value {
  enum class Type { String, Dword, Raw };
  std::string name;  // "" is the default value
  Type type = Type::String;
  std::string text;  // String: the text; Raw: the lines as they stood
  uint32_t dword = 0;
};

struct Key {
  std::string path;  // components joined by "\", none empty
  std::vector<Value> values;
};

struct HiveFile {
  std::vector<Key> keys;

  Key* FindKey(std::string_view path);
  const Key* FindKey(std::string_view path) const;
  Key& AddKey(std::string_view path);
  static Value* FindValue(Key& key, std::string_view name);
  static const Value* FindValue(const Key& key, std::string_view name);
};

// Key paths and value names compare as Windows does: case-insensitive (the
// letters of Windows-1252 and of the other common alphabets).
bool SameName(std::string_view utf8a, std::string_view utf8b);
// "\A\\B\" -> "A\B"; a leading hive name (HKEY_CURRENT_USER\...) is dropped.
std::string NormaliseKeyPath(std::string_view path);
// False for a path the file format cannot hold (one beginning with "-").
bool StorableKeyPath(std::string_view normalisedPath);

HiveFile Parse(std::string_view text);
std::string Serialise(const HiveFile& hive);

}  // namespace pvpad::platform::reg
