#pragma once
// Small helpers the whole driver shares: path and folder rules, number and
// text helpers, text wrapping, the serial pads' display characters, file and
// memory-stream helpers and the library's file version.
//
// Paths use "/" where the Windows original used "\": AddTrailingBackslash
// appends "/", FolderOfPath cuts at the last "/". 8-bit text is Windows-1252.
#include <cstddef>
#include <cstdint>
#include <functional>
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
// The part after the last "/" or "\" (text from Windows may use either).
std::string FileNameOfPath(std::string_view path);
// `path` without its extension: from the last "." of the file-name part on.
std::string StripFileExtension(std::string_view path);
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
// The signing application's folder (registry "InstallDir" under
// HKLM\SOFTWARE\Pennavox\InkwellSuite[ for <customer>]), else the host
// program's folder; always ends in "/".
std::string GetSigningAppFolder();
std::string GetSigningAppFolderFor(std::u16string_view customerName);
// The driver's data folder: HKLM\SOFTWARE\Pennavox\Driver "IniDir" as it
// stands, else <application data>/Pennavox/Driver/, else this library's
// folder. Created with its parents. Callers add "/" when it is missing.
std::string GetDriverDataFolder();

// ---- numbers and texts ----

inline std::string AnsiIfThen(bool flag, std::string_view a, std::string_view b) {
  return std::string(flag ? a : b);
}
inline const char* BoolToText(bool flag) { return flag ? "true" : "false"; }
// Every "," becomes "." (the driver's decimal separator, never the locale's).
std::string AnsiLocalizeDecimalSeparator(std::string_view text);
std::u16string LocalizeDecimalSeparator(std::u16string_view text);
// The text as a 32-bit integer after LocalizeDecimalSeparator: decimal with an
// optional sign, or hexadecimal after "$" or "0x"; leading blanks allowed.
// Anything else, or a number out of range, gives 0.
int32_t SafeAnsiStrToInt(std::string_view text);
int32_t SafeStrToInt(std::u16string_view text);
// Non-empty digits "0" to "9", a "-" allowed as the first character only.
bool TextIsInteger(std::string_view text);
bool TextIsInteger(std::u16string_view text);
// Prefix test without regard to case (Windows-1252 folding for 8-bit text).
bool AnsiTextStartsWith(std::string_view text, std::string_view prefix);
bool TextStartsWith(std::u16string_view text, std::u16string_view prefix);
inline bool AnsiCharIsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool CharIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Inside the rectangle, the right and bottom edges included.
inline bool PointInRectInclusive(int left, int top, int right, int bottom, int x, int y) {
  return x >= left && x <= right && y >= top && y <= bottom;
}
// True when the bytes of `pattern` occur in `data`; an empty pattern is found.
bool FindAnsiSubstring(std::string_view data, std::string_view pattern);
// The `length` bytes at `data`; "" when `data` is null or `length` is 0.
std::string BytesToAnsiString(const void* data, size_t length);
// Memory streams are byte vectors here.
std::vector<uint8_t> AnsiStringToStream(std::string_view text);
std::string StreamToAnsiString(const std::vector<uint8_t>& stream);
// The whole file; false (with `data` emptied) on any error.
bool ReadFileToAnsiString(const std::string& fileName, std::string& data);
// Creates or overwrites the file; false on any error.
bool WriteAnsiStringToFile(const std::string& fileName, std::string_view data);
void SleepMs(uint32_t milliseconds);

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

// ---- library version ----

// The library's file version words, read once on first use.
uint32_t ModuleFileVersionMS();
uint32_t ModuleFileVersionLS();

}  // namespace pvpad
