/*
 * Writes the driver's log lines to per-branch files named in an INI beside the library. Each
 * TFileLogCore registers itself on construction, which makes it the logger GetFileLog returns, and
 * unregisters on destruction so the previous live logger takes over. Startup reads the INI, then
 * clears or separates each branch's file and writes a header. After that, AddLine maps a branch to
 * its file, escapes the text and appends one UTF-16LE line under CS. The image, error and save
 * methods build their text and pass it through AddLine or whole-file writes, and they swallow
 * exceptions; SaveBitmapToFile is the one that does not.
 */
#include "base/FileLogCore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/LogFileWriter.h"
#include "base/Profiler.h"
#include "base/ProfilerCore.h"
#include "platform/Bitmap.h"
#include "platform/ImageCodec.h"
#include "platform/Codepage.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "platform/Version.h"

namespace pvpad {
namespace {

// Lines with an empty branch go to this branch, and the INI's [Common] FileName is stored under
// this key.
constexpr std::string_view kDefaultBranch = "Common";

// Live loggers in order of construction; the newest one is the registered one.
// Its mutex guards only the list, never anything while a line is written.
struct LoggerRegistry {
  std::mutex mutex;
  std::vector<TFileLogCore*> loggers;
};

LoggerRegistry& Registry() {
  // The registry is a function-local static, so it exists from the first registration whatever the
  // order of static initialisation.
  static LoggerRegistry registry;
  return registry;
}

// Adds the logger; true when another one was registered already.
bool RegisterLogger(TFileLogCore* log) {
  LoggerRegistry& registry = Registry();
  std::scoped_lock lock(registry.mutex);
  const bool hadOne = !registry.loggers.empty();
  // The newest logger is appended and published together, so GetFileLog switches to it at once.
  registry.loggers.push_back(log);
  SetRegisteredFileLog(log);
  return hadOne;
}

// Removes the logger; the one registered before it, if still alive, takes over.
void UnregisterLogger(TFileLogCore* log) {
  LoggerRegistry& registry = Registry();
  std::scoped_lock lock(registry.mutex);
  auto& list = registry.loggers;
  // Every entry with this address is removed, and whichever logger is then newest becomes the
  // published one.
  list.erase(std::remove(list.begin(), list.end(), log), list.end());
  SetRegisteredFileLog(list.empty() ? nullptr : list.back());
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the host's file name occurs in the "DisabledHosts" text, or one of
// the text's entries (separated by ";", "," or blanks) occurs in the host's name.
bool HostDisabled(std::string_view disabledHosts, const std::string& hostFileName) {
  if (hostFileName.empty() || disabledHosts.empty()) return false;
  const std::string text = platform::AnsiLowerCase(disabledHosts);
  const std::string host = platform::AnsiLowerCase(hostFileName);
  // This is the whole-text check: host "app.exe" is disabled by the text "foo.exe;app.exe".
  if (text.find(host) != std::string::npos) return true;
  size_t start = 0;
  // This is the entry check: the text "app, tool" yields the entries "app" and "tool", and host
  // "myapp.exe" contains "app", so it is disabled. Empty entries between adjacent separators are
  // skipped by end > start.
  while (start < text.size()) {
    size_t end = text.find_first_of(";, \t", start);
    if (end == std::string::npos) end = text.size();
    if (end > start && host.find(text.substr(start, end - start)) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

// Black is colour 0; in a 1-bit picture a clear bit (the Windows monochrome palette).
bool IsBlackPixel(const TBitmap& image, int x, int y) {
  const uint8_t* row = image.Row(y);
  switch (image.BitsPerPixel()) {
    case 1:
      // Pixels are packed eight per byte with the leftmost pixel in the top bit: for x = 10 the
      // test reads bit 0x20 of byte 1.
      return (row[x / 8] & (0x80 >> (x % 8))) == 0;
    case 24:
      // A pixel is black only when all three colour bytes are zero; the fourth byte of a 32-bit
      // pixel is not read.
      return row[3 * x] == 0 && row[3 * x + 1] == 0 && row[3 * x + 2] == 0;
    case 32:
      return row[4 * x] == 0 && row[4 * x + 1] == 0 && row[4 * x + 2] == 0;
    default:
      // Any other pixel depth reads as black.
      return true;
  }
}

std::u16string Dashes() { return std::u16string(76, u'-'); }

}  // namespace

std::string TFileLogPaths::IniFileFor(const std::string& modulePath) {
  if (modulePath.empty()) return {};
  const size_t slash = modulePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A ".so" only counts when it ends the name or is followed by a dot: in "libx.sound.so" the
  // first match is followed by 'u' and is skipped, so the cut falls before the last ".so".
  size_t cut = std::string::npos;
  // "libpvpad.so" and "libpvpad.so.1.0.0" both give "libpvpad".
  for (size_t at = modulePath.find(".so", nameStart); at != std::string::npos;
       at = modulePath.find(".so", at + 1)) {
    const size_t after = at + 3;
    if (after == modulePath.size() || modulePath[after] == '.') {
      cut = at;
      break;
    }
  }
  // Without a ".so", the last dot counts only inside the file name: "/x/pvpad.dll" gives
  // "/x/pvpad_log.ini", while "/a.b/tool" has its dot in the folder, gets no cut and gives
  // "/a.b/tool_log.ini".
  if (cut == std::string::npos) {
    const size_t dot = modulePath.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) cut = dot;
  }
  return modulePath.substr(0, cut) + "_log.ini";
}

TFileLogPaths TFileLogPaths::ForModule(const void* addressInModule) {
  TFileLogPaths paths;
  paths.libraryPath = platform::ModulePath(addressInModule);
  paths.iniFileName = IniFileFor(paths.libraryPath);
  paths.hostPath = platform::HostExePath();
  return paths;
}

TFileLogCore::TFileLogCore(bool startupAction, TFileLogPaths paths)
    : IniFileNameValue(paths.iniFileName), Paths(std::move(paths)) {
  // Registration comes first and happens even without startupAction, so the new logger is the one
  // GetFileLog returns while Startup runs.
  const bool hadLogger = RegisterLogger(this);
  if (!startupAction) return;
  try {
    Startup();
  } catch (...) {
    // A logger that cannot start stays off; the library goes on.
    FEnabled = false;
  }
  // This line is written after Startup, so it goes to the branch files Startup has read; when the
  // log is off, AddLine drops it.
  if (hadLogger) AddLine("TFileLogCore.Create: UserFileLog is not nil.");
}

TFileLogCore::~TFileLogCore() { UnregisterLogger(this); }

bool TFileLogCore::ReadSettings() {
  const std::string& ini = IniFileNameValue;
  // Without an INI the settings, and so FEnabled, stay as they were.
  if (ini.empty() || !platform::FileExists(ini)) return false;
  FEnabled = platform::IniReadBool(ini, "Common", "Enabled", false);
  ClearOnStartup = platform::IniReadBool(ini, "Common", "ClearOnStartup", false);
  FProfilerEnabled = platform::IniReadBool(ini, "Common", "ProfilerEnabled", false);
  const std::string disabledHosts = platform::IniReadString(ini, "Common", "DisabledHosts", "");
  // This is checked after Enabled is read, so a listed host turns the log off whatever Enabled
  // says.
  if (HostDisabled(disabledHosts, FileNamePart(Paths.hostPath))) FEnabled = false;
  LogFileNames.clear();
  const std::string commonFile = platform::IniReadString(ini, "Common", "FileName", "");
  if (!commonFile.empty()) LogFileNames.emplace_back(std::string(kDefaultBranch), commonFile);
  // For example, [Common] FileName=a.log and [PID] FileName=p.log give ("Common","a.log") and then
  // ("PID","p.log"). Sections without a FileName add nothing, and [Common] is matched regardless
  // of case so it is never added twice.
  for (const std::string& section : platform::IniReadSectionNames(ini)) {
    if (platform::AnsiSameText(section, kDefaultBranch)) continue;
    std::string file = platform::IniReadString(ini, section, "FileName", "");
    if (!file.empty()) LogFileNames.emplace_back(section, std::move(file));
  }
  return true;
}

void TFileLogCore::Startup() {
  // The result is ignored: a missing INI simply leaves the log off.
  ReadSettings();
  if (!FEnabled) return;
  for (const auto& [branch, file] : LogFileNames) {
    if (ClearOnStartup) {
      std::scoped_lock lock(CS);
      TruncateLogFile(file);
    } else {
      // An empty text skips the prefix in AddLine, so this writes a bare CR LF.
      AddLine(branch, std::u16string_view{}, false);  // separates the runs
    }
    WriteHeader(branch);
  }
  if (FProfilerEnabled) GetProfiler().SetEnabled(true);
}

void TFileLogCore::WriteHeader(const std::string& branch) {
  auto line = [&](const std::string& utf8) { AddLine(branch, platform::Utf8ToUtf16(utf8), true); };
  AddLine(branch, Dashes(), true);
  line("Tracing started for " + Paths.libraryPath);
  line("Version: " + platform::LibraryVersionText() + ", modified: " +
       platform::FileModifiedText(Paths.libraryPath));
  // The host line is left out when the library is itself the host executable.
  if (Paths.hostPath != Paths.libraryPath) line("Host process: " + Paths.hostPath);
  AddLine(branch, Dashes(), true);
}

std::string TFileLogCore::BranchFileName(std::string_view branch) const {
  // This is the same case-insensitive lookup AddLine uses; an unknown branch gives "".
  const std::string_view name = branch.empty() ? kDefaultBranch : branch;
  for (const auto& [key, file] : LogFileNames)
    if (platform::AnsiSameText(key, name)) return file;
  return {};
}

namespace {

// A line is one line whatever its text holds: line breaks and other control
// characters (host texts, device answers) are written as \xHH or \uHHHH, so
// no text can start a line of its own. Tabs stay.
void AppendEscaped(std::u16string& line, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (const char16_t c : text) {
    const bool control = (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (!control) {
      line += c;
    } else if (c <= 0xFF) {
      line += u"\\x";
      line += kHex[c >> 4];
      line += kHex[c & 0x0F];
    } else {
      line += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(c >> shift) & 0x0F];
    }
  }
}

}  // namespace

void TFileLogCore::AddLine(std::string_view branch, std::u16string_view text, bool writePrefix) {
  if (!FEnabled) return;
  const int savedErrno = errno;  // callers may report errno after logging a step
  try {
    const std::string_view name = branch.empty() ? kDefaultBranch : branch;
    const std::string* file = nullptr;
    // A branch with no entry in LogFileNames writes nothing.
    for (const auto& entry : LogFileNames)
      if (platform::AnsiSameText(entry.first, name)) {
        file = &entry.second;
        break;
      }
    if (file) {
      // The lock covers both formatting and appending, so lines from different threads do not
      // interleave within a file.
      std::scoped_lock lock(CS);
      // An empty text gets no prefix, so a blank separator line stays blank.
      const bool prefix = writePrefix && !text.empty();
      std::u16string line;
      if (prefix) line = FormatLogPrefix(platform::Now(), platform::CurrentThreadId());
      AppendEscaped(line, text);
      line += u"\r\n";
      AppendToLogFile(*file, Utf16LeBytes(line));
    }
  } catch (...) {
  }
  // errno is restored even when the write fails or throws, so the caller still sees the value it
  // had before logging.
  errno = savedErrno;
}

void TFileLogCore::PackBWImage(std::u16string_view text, const TBitmap& image) {
  if (!FEnabled) return;
  try {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string line(text);
    unsigned byte = 0;
    int bits = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) {
        // Each pixel becomes one bit, 1 for white, packed in reading order across row ends: one
        // black pixel followed by seven white ones gives 0x7F, written as "7F".
        byte = (byte << 1) | (IsBlackPixel(image, x, y) ? 0u : 1u);
        if (++bits == 8) {
          line += kHex[byte >> 4];
          line += kHex[byte & 0x0F];
          byte = 0;
          bits = 0;
        }
      }
    AddLine(std::string_view{}, line, true);
  } catch (...) {
  }
}

void TFileLogCore::PrintLastError(std::u16string_view msg, int errorCode) {
  if (!FEnabled) return;
  // One nested report at most, counted per thread.
  thread_local int depth = 0;
  try {
    // strerrordesc_np gives null for an unknown code, which leads to the fallback below. For a
    // known code, the description follows msg after one space: msg "open" with ENOENT gives "open
    // No such file or directory".
    if (const char* text = strerrordesc_np(errorCode)) {
      std::u16string line(msg);
      if (!line.empty() && line.back() != u' ') line += u' ';
      line += platform::Utf8ToUtf16(text);
      AddLine(std::string_view{}, line, true);
      return;
    }
    // Only the fallback path counts depth, so its own EINVAL report cannot nest any further.
    if (depth > 0) return;
    ++depth;
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth};
    char code[16];
    // The code is printed as unsigned, so -1 shows as 4294967295.
    std::snprintf(code, sizeof code, "%u", unsigned(errorCode));
    std::u16string line = u"TFileLogCore.PrintLastError: FormatMessage failed. Error code = ";
    line += platform::Utf8ToUtf16(code);
    line += u", message = ";
    line.append(msg);
    AddLine(std::string_view{}, line, true);
    // The lookup of an unknown code fails as strerror_r does: EINVAL.
    PrintLastError(std::u16string_view{}, EINVAL);
  } catch (...) {
  }
}

void TFileLogCore::SaveDataToFile(const std::string& fileName, const void* data, uint32_t size) {
  if (!FEnabled) return;
  // Null data with a non-zero size is dropped; null data with size 0 passes an empty view.
  if (!data && size > 0) return;
  try {
    WriteWholeLogFile(fileName, std::string_view(static_cast<const char*>(data), size));
  } catch (...) {
  }
}

void TFileLogCore::SaveStringToFile(const std::string& fileName, std::string_view content) {
  // The content is clamped because SaveDataToFile takes a 32-bit size; anything longer is cut to
  // its first UINT32_MAX bytes.
  if (content.size() > UINT32_MAX) content = content.substr(0, UINT32_MAX);
  SaveDataToFile(fileName, content.data(), uint32_t(content.size()));
}

void TFileLogCore::SaveBitmapToFile(const std::string& fileName, const TBitmap& image) {
  // There is no FEnabled test, so bitmaps are saved even while the log is off, and a failed write
  // throws with errno's description.
  if (!WriteWholeLogFile(fileName, platform::EncodeBmp(image))) {
    const char* reason = strerrordesc_np(errno);
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + (reason ? reason : ""));
  }
}

}  // namespace pvpad
