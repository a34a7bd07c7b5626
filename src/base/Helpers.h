#pragma once
// Small helpers the whole driver shares: path and folder rules, text
// helpers, text wrapping, the serial pads' display characters and whole-file
// reads and writes.
//
// Paths use "/" (the platform's separator): AddTrailingBackslash appends "/",
// FolderOfPath cuts at the last "/". 8-bit text is Windows-1252.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad {

// ---- paths and folders ----

// `path` with "/" appended when it is non-empty and does not end in "/".
std::string AddTrailingBackslash(std::string_view path);
// Everything before the last "/" ("/a/b/" gives "/a/b"); the root keeps its
// "/" ("/x" gives "/"); a path without "/" gives "".
std::string FolderOfPath(std::string_view path);
// Folder of the module holding `addressInModule` (nullptr: the host program),
// with trailing "/"; "./" when the module's path cannot be read.
std::string GetModuleFolder(const void* addressInModule);
// Folder of this library, with trailing "/".
std::string GetLibraryFolder();
// Folder of the host program's executable, with trailing "/".
std::string GetHostExeFolder();

// The customer name from "customer.name" in the host program's folder: read
// on the first call and cached for the process's life; "" when the file is
// missing or 260 bytes or longer.
std::u16string GetCustomerName();
// The reading rule of GetCustomerName for any file: UTF-16LE, an odd last byte
// ignored, a leading byte-order mark dropped, blanks and control characters
// trimmed at both ends.
std::u16string ReadCustomerNameFile(const std::string& path);
// One customer-name file read once: the first Get reads it, every later one
// gives that text, whatever the file holds by then. GetCustomerName keeps one
// for the host's file.
class TCustomerNameCache {
 public:
  explicit TCustomerNameCache(std::string path) : FPath(std::move(path)) {}
  const std::u16string& Get();

 private:
  std::string FPath;
  std::once_flag FOnce;
  std::u16string FName;
};
// The signing application's folder (registry "InstallDir" under
// HKLM\SOFTWARE\Pennavox\InkwellSuite[ for <customer>]), else the host
// program's folder; always ends in "/".
std::string GetSigningAppFolder();
std::string GetSigningAppFolderFor(std::u16string_view customerName);
// The driver's data folder: HKLM\SOFTWARE\Pennavox\Driver "IniDir" as it
// stands, else <application data>/Pennavox/Driver/, else this library's
// folder. Created with its parents. Callers add "/" when it is missing.
std::string GetDriverDataFolder();

// ---- texts ----

inline const char* BoolToText(bool flag) { return flag ? "true" : "false"; }
// Raw bytes for a log line: printable ASCII as it is, a backslash doubled,
// every other byte as \xHH (upper-case digits), so no control character and
// no stray code unit reaches the log.
std::string EscapeBytesForLog(std::string_view bytes);
// The whole file; false (with `data` emptied) on any error.
bool ReadFileToAnsiString(const std::string& fileName, std::string& data);
// Creates or overwrites the file; false on any error.
bool WriteAnsiStringToFile(const std::string& fileName, std::string_view data);

// Lines of at most `maxChars` characters, broken after whole words: separator
// characters between lines are dropped, a word longer than `maxChars` stands
// alone on its line.
std::vector<std::string> WrapTextByChars(std::string_view text, int maxChars, std::string_view separators);
std::vector<std::u16string> WrapTextByChars(std::u16string_view text, int maxChars,
                                            std::u16string_view separators);
// The same, measured in pixels by `textWidth` (the canvas's text width).
using TextWidthFn = std::function<int(std::u16string_view)>;
std::vector<std::u16string> WrapTextByWidth(std::u16string_view text, const TextWidthFn& textWidth, int maxWidth,
                                            std::u16string_view separators);

// Maps the 8-bit text to the serial pads' display characters (`toPad`) or back.
std::string ConvertAnsiOem(std::string_view text, bool toPad);

}  // namespace pvpad
