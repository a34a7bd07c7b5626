/*
 * Keeps per-device keys in an ini-style file in the data folder, where each [Keys] line is
 * serial=hex and the hex is the key enciphered with Blowfish. Reads go through a cache guarded by
 * FLock; on a miss the file is parsed, every line for the serial is deciphered, and the cache is
 * filled. Stores, deletions and imports rewrite the whole file atomically under a cross-process
 * file lock, then drop the affected cache entries so later reads go back to the file. Imports
 * merge a local import file, and a global one only when its modification time is newer than the
 * stored GlobalTimestamp. One process-wide storage instance serves the free functions at the end.
 */
#include "security/keys/HidKeys.h"

#include <algorithm>
#include <string_view>

#include "HidKeySettings.h"
#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Helpers.h"
#include "platform/Codepage.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "security/crypto/BlockCipher.h"
#include "security/crypto/HexFields.h"

namespace pvpad {
namespace {

// Section names are matched without regard to case through AnsiSameText.
constexpr const char* kKeyFile = "hidkeys.ini";
constexpr const char* kImportFile = "hidkeys.imp";
constexpr std::string_view kKeysSection = "Keys";
constexpr std::string_view kImportSection = "Import";
constexpr std::string_view kTimestamp = "GlobalTimestamp";

// Used only for log output, which shows serials as UTF-8.
std::string Utf8(std::string_view ansi) { return platform::AnsiToUtf8(ansi); }

// Paths are built by plain concatenation, so a folder gets a trailing slash unless it is empty;
// ImportKeys relies on an empty library folder staying empty.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The by-name Blowfish keyed with the passphrase's bytes: the key schedule
// takes the byte count as bits, so only the first character acts. Exchanged
// key files rely on that rule.
std::string BlowfishWithPassphrase(const std::string& data, bool encrypt) {
  // A fresh cipher is made for each call and burnt afterwards so its key schedule does not linger.
  // The output is as long as the input.
  crypto::TDCP_blowfish cipher;
  cipher.Init(generated::kHidKeyPassphrase, static_cast<uint32_t>(generated::kHidKeyPassphraseLength), nullptr);
  std::string out(data.size(), '\0');
  if (encrypt)
    cipher.Encrypt(data.data(), out.data(), static_cast<uint32_t>(data.size()));
  else
    cipher.Decrypt(data.data(), out.data(), static_cast<uint32_t>(data.size()));
  cipher.Burn();
  return out;
}

// Splits on LF and drops a CR before it, so CRLF and LF files read alike. A final newline adds no
// empty last line, but blank lines inside are kept, so indexes stay line positions for rewriting.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The section a header line opens, or none.
bool SectionHeader(std::string_view line, std::string& name) {
  line = TrimBlanks(line);
  // Text after the closing bracket is ignored: "[ Keys ] ; x" names Keys.
  if (line.size() < 2 || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = std::string(TrimBlanks(line.substr(1, close - 1)));
  return true;
}

// [begin, end) of a section's body in `lines`; begin is npos when missing.
struct TSpan {
  std::size_t header = std::string::npos, begin = std::string::npos, end = std::string::npos;
};

// The first matching section wins, and its span ends at the next header of any name; a later
// section with the same name is not joined.
TSpan FindSection(const std::vector<std::string>& lines, std::string_view section) {
  TSpan span;
  std::string name;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!SectionHeader(lines[i], name)) continue;
    if (span.begin != std::string::npos) {
      span.end = i;
      return span;
    }
    if (platform::AnsiSameText(name, section)) {
      span.header = i;
      span.begin = i + 1;
    }
  }
  if (span.begin != std::string::npos) span.end = lines.size();
  return span;
}

// The name=value lines of a section as they stand (blanks around them cut).
std::vector<std::string> SectionLines(const std::string& text, std::string_view section) {
  const std::vector<std::string> lines = SplitLines(text);
  const TSpan span = FindSection(lines, section);
  std::vector<std::string> out;
  if (span.begin == std::string::npos) return out;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const std::string_view line = TrimBlanks(lines[i]);
    // Comments, blank lines and lines without = are skipped; callers cut each line at its first =.
    if (line.empty() || line.front() == ';' || line.find('=') == std::string_view::npos) continue;
    out.emplace_back(line);
  }
  return out;
}

std::vector<std::string> ReadSectionLines(const std::string& path, std::string_view section) {
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return {};
  return SectionLines(text, section);
}

// An absent, non-numeric or longer-than-18-digit value gives 0. Eighteen digits at most keep stoll
// from overflowing.
int64_t ReadTimestamp(const std::string& path) {
  for (const std::string& line : ReadSectionLines(path, kImportSection)) {
    const std::size_t eq = line.find('=');
    if (!platform::AnsiSameText(TrimBlanks(std::string_view(line).substr(0, eq)), kTimestamp)) continue;
    const std::string value(TrimBlanks(std::string_view(line).substr(eq + 1)));
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 18) return 0;
    return std::stoll(value);
  }
  return 0;
}

// The sort is byte-wise, so identical serial=value lines collapse into one, while lines that
// differ in inner blanks or in case stay apart.
void SortUnique(std::vector<std::string>& lines) {
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

// Appended, not concatenated: g++ 12 reports a false -Wrestrict on
// "[" + std::string(...) at -O3.
std::string SectionHeader(std::string_view name) {
  std::string line = "[";
  line.append(name);
  line += ']';
  return line;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // Writes CRLF line endings, which SplitLines reads back the same way.
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

// Replaces the first [Keys] line of this exact name, or appends one.
std::string WithKeyLine(const std::string& text, const std::string& name, const std::string& value) {
  // The name is compared exactly, after trimming blanks around it, unlike section names. If the
  // file has no [Keys] section, one is appended at the end. Otherwise a new line goes after the
  // section's last non-blank line.
  std::vector<std::string> lines = SplitLines(text);
  const std::string line = name + "=" + value;
  const TSpan span = FindSection(lines, kKeysSection);
  if (span.begin == std::string::npos) {
    lines.push_back(SectionHeader(kKeysSection));
    lines.push_back(line);
    return JoinLines(lines);
  }
  // For example, with the header at 3, keys at 4 and 5 and a blank at 6, last ends at 5 and the
  // new line goes at 6, ahead of the blank.
  std::size_t last = span.header;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const std::string_view l = TrimBlanks(lines[i]);
    if (l.empty()) continue;
    last = i;
    const std::size_t eq = l.find('=');
    if (l.front() != ';' && eq != std::string_view::npos && TrimBlanks(l.substr(0, eq)) == name) {
      lines[i] = line;
      return JoinLines(lines);
    }
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), line);
  return JoinLines(lines);
}

}  // namespace

THIDKeysStorage::THIDKeysStorage() : THIDKeysStorage(GetDriverDataFolder(), GetLibraryFolder()) {}

THIDKeysStorage::THIDKeysStorage(std::string dataFolder, std::string libraryFolder)
    : FDataFolder(WithSlash(std::move(dataFolder))),
      FLibraryFolder(WithSlash(std::move(libraryFolder))),
      FStorageFileName(FDataFolder + kKeyFile) {}

// A serial must work as the left side of a key line. It may not start with [ or ;, which would
// make a header or comment, and it may not have outer blanks, which reading trims. It may not
// contain = or control characters, so "AB=1" is refused.
bool THIDKeysStorage::IsUsableDeviceID(const std::string& DeviceID) {
  if (DeviceID.empty() || DeviceID.front() == '[' || DeviceID.front() == ';') return false;
  if (DeviceID.front() == ' ' || DeviceID.back() == ' ') return false;
  return std::none_of(DeviceID.begin(), DeviceID.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '=' || b < 0x20 || b == 0x7F;
  });
}

// The hex text is what goes on the right of =; DecipherValue reverses it.
std::string THIDKeysStorage::EncipherKey(const std::string& Key) {
  const std::string enciphered = BlowfishWithPassphrase(Key, true);
  return crypto::BytesToHex(enciphered.data(), static_cast<int32_t>(enciphered.size()));
}

std::string THIDKeysStorage::DecipherValue(const std::string& Value) {
  std::string hex = Value;
  // Stray bytes after the hex text (from an editor's code page) are dropped.
  while (!hex.empty() && static_cast<unsigned char>(hex.back()) >= 0x80) hex.pop_back();
  if (hex.empty()) return {};
  // An empty result from the hex reader gives no key.
  const std::string bytes = crypto::HexToString(hex);
  if (bytes.empty()) return {};
  return BlowfishWithPassphrase(bytes, false);
}

bool THIDKeysStorage::CanStoreKey(const std::string& DeviceID) const {
  // Checks only the serial and the folder; the file may still be locked when the store is
  // attempted.
  return IsUsableDeviceID(DeviceID) && platform::FolderWritable(FDataFolder);
}

void THIDKeysStorage::ClearCache() {
  std::scoped_lock guard(FLock);
  FStorageCache.Clear();
}

// The cross-process lock covers the whole read-modify-write, so two programs cannot interleave
// their rewrites; a timeout is logged and the result is false.
bool THIDKeysStorage::StoreKey(const std::string& DeviceID, const std::string& Key) {
  if (DeviceID.empty() || Key.empty()) return false;
  if (!IsUsableDeviceID(DeviceID)) {
    Log("THIDKeysStorage.StoreKey: the serial number cannot name a key line; key not stored.");
    return false;
  }
  bool written = false;
  {
    platform::FileLock lock(LockFileName(), kLockTimeoutMs);
    if (lock.TimedOut()) Log("THIDKeysStorage.StoreKey: the key file is locked by another program.");
    if (lock.Held()) written = WriteKey(DeviceID, Key);
  }
  if (!written) {
    Log("THIDKeysStorage.StoreKey: unable to write " + FStorageFileName + ".");
    return false;
  }
  return true;
}

// For storing several keys under one lock: pass the returned lock to StoreKeyLocked and keep it
// alive until done. Null means the lock could not be taken.
std::unique_ptr<platform::FileLock> THIDKeysStorage::LockForStore() {
  auto lock = std::make_unique<platform::FileLock>(LockFileName(), kLockTimeoutMs);
  if (lock->Held()) return lock;
  Log("THIDKeysStorage.StoreKey: the key file is locked by another program.");
  return nullptr;
}

bool THIDKeysStorage::StoreKeyLocked(const platform::FileLock& lock, const std::string& DeviceID,
                                     const std::string& Key) {
  // Held is checked again, so a lock that was not obtained cannot be used to write.
  if (!lock.Held() || DeviceID.empty() || Key.empty()) return false;
  if (!IsUsableDeviceID(DeviceID)) {
    Log("THIDKeysStorage.StoreKey: the serial number cannot name a key line; key not stored.");
    return false;
  }
  if (!WriteKey(DeviceID, Key)) {
    Log("THIDKeysStorage.StoreKey: unable to write " + FStorageFileName + ".");
    return false;
  }
  return true;
}

// text starts empty, so when there is no file WithKeyLine builds a fresh [Keys] section.
bool THIDKeysStorage::WriteKey(const std::string& DeviceID, const std::string& Key) {
  const std::string value = EncipherKey(Key);
  std::string text;
  platform::ReadWholeFile(FStorageFileName, text);
  if (!platform::WritePrivateFileAtomic(FStorageFileName, WithKeyLine(text, DeviceID, value))) return false;
  // The line replaced the serial's first one: the cache learns the file's
  // keys again at the next retrieval rather than hold one the file lost.
  std::scoped_lock guard(FLock);
  FStorageCache.Delete(DeviceID);
  return true;
}

// An empty serial looks nothing up and gives an empty list. A cache hit returns the cached keys. A
// miss reads the file sorted and deduplicated, matches lines that begin with serial= byte for
// byte, and caches each deciphered key.
std::vector<std::string> THIDKeysStorage::RetrieveKeys(const std::string& DeviceID) {
  std::vector<std::string> result;
  if (!DeviceID.empty() && !IsUsableDeviceID(DeviceID)) {
    Log("THIDKeysStorage.RetrieveKeys: the serial number cannot name a key line; not looked up.");
  } else if (!DeviceID.empty()) {
    std::scoped_lock guard(FLock);
    if (FStorageCache.HasKeyFor(DeviceID)) {
      Log("THIDKeysStorage.RetrieveKeys: keys found in cache.");
      FStorageCache.Retrieve(DeviceID, result);
    } else {
      Log("THIDKeysStorage.RetrieveKeys: keys not found in cache.");
      std::vector<std::string> lines = ReadSectionLines(FStorageFileName, kKeysSection);
      SortUnique(lines);
      Log("THIDKeysStorage.RetrieveKeys: file " + FStorageFileName + " contains " + std::to_string(lines.size()) +
          " entries.");
      const std::string prefix = DeviceID + "=";
      for (const std::string& line : lines) {
        // Matching is case-sensitive and needs = right after the serial, so "AB1=..." does not
        // match the serial AB.
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string key = DecipherValue(line.substr(prefix.size()));
        // An odd-length or empty value gives no key.
        if (key.empty()) continue;
        result.push_back(key);
        FStorageCache.Add(DeviceID, key);
      }
    }
  }
  // Sorted again, so duplicates from two enciphered lines that give the same key are dropped and
  // cached keys come back in order.
  SortUnique(result);
  Log("THIDKeysStorage.RetrieveKeys: " + std::to_string(result.size()) + " entries found for device ID " +
      Utf8(DeviceID));
  return result;
}

bool THIDKeysStorage::IsKeyStored(const std::string& DeviceID) {
  // Only checks that a line exists for the serial; the value is not deciphered.
  if (DeviceID.empty() || !IsUsableDeviceID(DeviceID)) return false;
  {
    std::scoped_lock guard(FLock);
    if (FStorageCache.HasKeyFor(DeviceID)) return true;
  }
  const std::string prefix = DeviceID + "=";
  for (const std::string& line : ReadSectionLines(FStorageFileName, kKeysSection))
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void THIDKeysStorage::DeleteKey(const std::string& DeviceID) {
  if (DeviceID.empty()) return;
  {
    // Removes only the first matching line in [Keys]; further lines for the same serial stay.
    // Nothing is written without the lock, a readable file and a match.
    platform::FileLock lock(LockFileName());
    std::string text;
    if (lock.Held() && platform::ReadWholeFile(FStorageFileName, text)) {
      std::vector<std::string> lines = SplitLines(text);
      const TSpan span = FindSection(lines, kKeysSection);
      if (span.begin != std::string::npos) {
        for (std::size_t i = span.begin; i < span.end; ++i) {
          const std::string_view l = TrimBlanks(lines[i]);
          const std::size_t eq = l.find('=');
          if (!l.empty() && l.front() != ';' && eq != std::string_view::npos && TrimBlanks(l.substr(0, eq)) == DeviceID) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            platform::WritePrivateFileAtomic(FStorageFileName, JoinLines(lines));
            break;
          }
        }
      }
    }
  }
  // The cache entry is dropped even when the file was not changed.
  std::scoped_lock guard(FLock);
  FStorageCache.Delete(DeviceID);
}

// The stored stamp decides whether the global import file is new.
void THIDKeysStorage::ImportKeys() {
  int64_t timestamp = ReadTimestamp(FStorageFileName);
  std::vector<std::string> imports;

  const std::string local = FDataFolder + kImportFile;
  Log("THIDKeysStorage.ImportKeys: import file name is " + local);
  const bool localJoins = platform::FileExists(local);
  if (localJoins)
    imports.push_back(local);
  else
    Log("THIDKeysStorage.ImportKeys: import file cannot be opened.");

  if (FLibraryFolder.empty()) {
    Log("THIDKeysStorage.ImportKeys: global import file name is unknown.");
  } else {
    const std::string global = FLibraryFolder + kImportFile;
    Log("THIDKeysStorage.ImportKeys: global import file name is " + global);
    int64_t date = 0;
    std::string probe;
    // This read only shows the file can be opened; its content is read again during the merge.
    if (!platform::FileDate(global, date) || !platform::ReadWholeFile(global, probe)) {
      Log("THIDKeysStorage.ImportKeys: global import file cannot be opened.");
    } else if (timestamp < date) {
      timestamp = date;
      imports.push_back(global);
    } else {
      Log("THIDKeysStorage.ImportKeys: global import file already processed.");
    }
  }
  if (imports.empty()) return;
  // Locked only when there is something to merge, and not for long: the
  // files stay where they are for the next try.
  platform::FileLock lock(LockFileName(), kLockTimeoutMs);
  if (!lock.Held()) {
    Log(lock.TimedOut() ? "THIDKeysStorage.ImportKeys: the key file is locked by another program; merge skipped."
                        : "THIDKeysStorage.ImportKeys: unable to write changes.");
    return;
  }
  // Another program may have merged meanwhile: its stamp counts.
  if (ReadTimestamp(FStorageFileName) > timestamp) timestamp = ReadTimestamp(FStorageFileName);

  // Read under the lock, so a key another program stored is not lost by this rewrite.
  std::vector<std::string> lines = ReadSectionLines(FStorageFileName, kKeysSection);
  SortUnique(lines);
  Log("THIDKeysStorage.ImportKeys: ini file " + FStorageFileName + " contains " + std::to_string(lines.size()) +
      " entries.");
  for (const std::string& file : imports) {
    const std::vector<std::string> more = ReadSectionLines(file, kKeysSection);
    Log("THIDKeysStorage.ImportKeys: imp file " + file + " contains " + std::to_string(more.size()) + " entries.");
    lines.insert(lines.end(), more.begin(), more.end());
  }
  SortUnique(lines);
  std::vector<std::string> out;
  // A stamp of zero writes no [Import] section.
  if (timestamp > 0) {
    out.push_back(SectionHeader(kImportSection));
    out.push_back(std::string(kTimestamp) + "=" + std::to_string(timestamp));
  }
  // The rewritten file holds only these two sections; any other sections and any comments are
  // dropped.
  out.push_back(SectionHeader(kKeysSection));
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    // Lines too short to be serial=value, or whose value is blank, are left out.
    if (line.size() <= 2 || eq == std::string::npos || TrimBlanks(std::string_view(line).substr(eq + 1)).empty())
      continue;
    out.push_back(line);
  }
  if (!platform::WritePrivateFileAtomic(FStorageFileName, JoinLines(out))) {
    // The local import file stays for the next try.
    Log("THIDKeysStorage.ImportKeys: unable to write changes.");
    return;
  }
  Log("THIDKeysStorage.ImportKeys: keys imported. Total entries count: " + std::to_string(out.size()));
  // The local file is deleted only after a successful write. The global one stays and is skipped
  // next time because of its stamp.
  if (localJoins) platform::DeleteFile(local);
  // The file may now hold keys the cache does not: the next retrievals read it.
  ClearCache();
}

THIDKeysStorage& GetHidKeysStorage() {
  // One storage per process, built on first use with the default folders.
  static THIDKeysStorage storage;
  return storage;
}

std::vector<std::string> RetrieveHidKeys(const std::string& DeviceID) {
  return GetHidKeysStorage().RetrieveKeys(DeviceID);
}

bool StoreHidKey(const std::string& DeviceID, const std::string& Key) {
  return GetHidKeysStorage().StoreKey(DeviceID, Key);
}

bool CanStoreHidKey(const std::string& DeviceID) { return GetHidKeysStorage().CanStoreKey(DeviceID); }

void ClearHidKeysCache() { GetHidKeysStorage().ClearCache(); }

void ImportHidKeys() { GetHidKeysStorage().ImportKeys(); }

std::string BuiltinHidV1Key() {
  static const std::string hex = generated::kHidV1BuiltinKeyHex;
  // Deciphered the same way as a stored key line's value.
  return hex.empty() ? std::string() : THIDKeysStorage::DecipherValue(hex);
}

}  // namespace pvpad
