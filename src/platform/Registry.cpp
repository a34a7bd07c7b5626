/*
 * Implements Registry over the two hive files. Every read loads and parses the whole file anew.
 * Every write goes through ModifyHive, which creates the folder, takes the process mutex and then
 * the file lock, rereads the file, applies the change and writes the file back atomically. Names
 * arrive in Windows-1252 and are converted to UTF-8 before any lookup, then converted back when
 * they are returned. Key paths are normalised, so "HKCU\A" and "A\" find the same key.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <mutex>

#include "platform/Codepage.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/RegFile.h"

namespace pvpad::platform {
namespace {

using reg::HiveFile;
using reg::Value;

// Serialises this process's writers; the advisory lock on the hive's lock file
// serialises processes.
std::mutex& HiveWriteMutex() {
  // A function-local static is initialised on first use, and that initialisation is thread-safe.
  static std::mutex m;
  return m;
}

std::string ValueName(std::string_view name) {
  // "@" and "" both name the default value, whose stored name is empty.
  return name == "@" ? std::string() : AnsiToUtf8(name);
}

// Text that the file format cannot hold on one line.
bool Storable(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

HiveFile LoadHive(Hive hive) {
  std::string text;
  // An unreadable or missing file reads as an empty hive, so readers return nothing rather than an
  // error.
  if (!ReadWholeFile(Registry::HivePath(hive), text)) return {};
  return reg::Parse(text);
}

const Value* FindHiveValue(const HiveFile& file, std::string_view key, std::string_view name) {
  const reg::Key* k = file.FindKey(reg::NormaliseKeyPath(AnsiToUtf8(key)));
  return k ? HiveFile::FindValue(*k, ValueName(name)) : nullptr;
}

// Read, change and write back the hive under both locks. `change` returns
// false when there is nothing to write.
template <typename F>
bool ModifyHive(Hive hive, F change) {
  std::string path = Registry::HivePath(hive);
  if (path.empty()) return false;
  size_t slash = path.rfind('/');
  // Creates the parent folder first. A path with no slash, or one whose only slash is at the root,
  // skips this.
  if (slash != std::string::npos && slash > 0 && !CreateFolders(path.substr(0, slash))) return false;
  std::scoped_lock lock(HiveWriteMutex());
  // The file is reread under both locks, so a change another process wrote in the meantime is
  // kept, not overwritten.
  FileLock fileLock(path + ".lock");
  if (!fileLock.Held()) return false;
  std::string text;
  ReadWholeFile(path, text);
  HiveFile file = reg::Parse(text);
  // When change returns false, the file is left untouched.
  if (!change(file)) return false;
  // The user's hive may hold private settings.
  return WriteFileAtomic(path, reg::Serialise(file), hive == Hive::CurrentUser ? 0600 : 0644);
}

bool WriteValue(Hive hive, std::string_view key, std::string_view name, Value value) {
  // CR, LF or NUL would break the one-line format, so such a key, name or text is refused before
  // any lock is taken.
  if (!Storable(key) || !Storable(name) || !Storable(value.text)) return false;
  std::string path = reg::NormaliseKeyPath(AnsiToUtf8(key));
  if (!reg::StorableKeyPath(path)) return false;
  value.name = ValueName(name);
  return ModifyHive(hive, [&](HiveFile& file) {
    reg::Key& k = file.AddKey(path);
    if (Value* old = HiveFile::FindValue(k, value.name)) {
      // Writing "count" over an existing "Count" leaves the name "Count".
      value.name = old->name;  // keeps the spelling the file has
      *old = value;
    } else {
      k.values.push_back(value);
    }
    return true;
  });
}

}  // namespace

std::string Registry::HivePath(Hive hive) {
  const char* dir = std::getenv("PVPAD_REGISTRY_DIR");
  if (dir && *dir) {
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + (hive == Hive::CurrentUser ? "/HKCU.reg" : "/HKLM.reg");
  }
  if (hive == Hive::LocalMachine) return "/etc/Pennavox/registry.reg";
  std::string appData = AppDataFolder();
  // Without an app-data folder the path is empty, and ModifyHive refuses to write.
  return appData.empty() ? std::string() : appData + "/Pennavox/registry.reg";
}

std::optional<std::string> Registry::ReadString(Hive hive, std::string_view key, std::string_view name) {
  HiveFile file = LoadHive(hive);
  const Value* v = FindHiveValue(file, key, name);
  // A Dword stored under the name gives nothing here, because types are never converted.
  if (!v || v->type != Value::Type::String) return std::nullopt;
  return Utf8ToAnsi(v->text);
}

std::optional<uint32_t> Registry::ReadDword(Hive hive, std::string_view key, std::string_view name) {
  HiveFile file = LoadHive(hive);
  const Value* v = FindHiveValue(file, key, name);
  if (!v || v->type != Value::Type::Dword) return std::nullopt;
  return v->dword;
}

bool Registry::WriteString(Hive hive, std::string_view key, std::string_view name, std::string_view value) {
  Value v;
  v.type = Value::Type::String;
  v.text = AnsiToUtf8(value);
  return WriteValue(hive, key, name, std::move(v));
}

bool Registry::WriteDword(Hive hive, std::string_view key, std::string_view name, uint32_t value) {
  Value v;
  v.type = Value::Type::Dword;
  v.dword = value;
  return WriteValue(hive, key, name, std::move(v));
}

bool Registry::DeleteValue(Hive hive, std::string_view key, std::string_view name) {
  std::string path = reg::NormaliseKeyPath(AnsiToUtf8(key));
  std::string valueName = ValueName(name);
  // This check without locks avoids creating the folder and the lock file when there is nothing to
  // delete. The lambda checks again under the locks.
  if (!FindHiveValue(LoadHive(hive), key, name)) return false;  // nothing to lock for
  return ModifyHive(hive, [&](HiveFile& file) {
    reg::Key* k = file.FindKey(path);
    if (!k) return false;
    size_t before = k->values.size();
    // Removes every value whose name matches in any case.
    std::erase_if(k->values, [&](const Value& v) { return reg::SameName(v.name, valueName); });
    return k->values.size() != before;
  });
}

bool Registry::KeyExists(Hive hive, std::string_view key) {
  std::string path = reg::NormaliseKeyPath(AnsiToUtf8(key));
  // A path that normalises to empty, such as "HKCU" or "\", always exists.
  if (path.empty()) return true;  // the hive's root
  HiveFile file = LoadHive(hive);
  for (const reg::Key& k : file.keys) {
    // A key exists also as the parent of a key below it.
    if (k.path.size() >= path.size() && reg::SameName(std::string_view(k.path).substr(0, path.size()), path) &&
        (k.path.size() == path.size() || k.path[path.size()] == '\\'))
      return true;
  }
  return false;
}

std::vector<std::string> Registry::ValueNames(Hive hive, std::string_view key) {
  std::vector<std::string> names;
  HiveFile file = LoadHive(hive);
  if (const reg::Key* k = file.FindKey(reg::NormaliseKeyPath(AnsiToUtf8(key))))
    for (const Value& v : k->values) names.push_back(Utf8ToAnsi(v.name));
  return names;
}

}  // namespace pvpad::platform
