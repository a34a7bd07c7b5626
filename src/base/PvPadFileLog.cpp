/*
 * Extends the file log with two serial trace switches and a pad-data file, all read from the log's
 * INI file at construction; any failure while reading leaves both switches off and no pad-data
 * file.
 */
#include "base/PvPadFileLog.h"

#include "base/LogFileWriter.h"
#include "platform/Codepage.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

namespace pvpad {
namespace {
// An address inside this library, to find the library's own file.
const char kModuleAnchor = 0;
}  // namespace

TPvPadFileLog::TPvPadFileLog() : TPvPadFileLog(TFileLogPaths::ForModule(&kModuleAnchor)) {}

TPvPadFileLog::TPvPadFileLog(TFileLogPaths paths) : TFileLogCore(true, std::move(paths)) {
  try {
    ReadPadSettings();
  } catch (...) {
    FTraceWT = FTraceWrapper = false;
    FPadDataFile.clear();
  }
}

void TPvPadFileLog::ReadPadSettings() {
  const std::string& ini = IniFileName();
  // Without an INI file the defaults stay: both switches off and no pad-data file.
  if (ini.empty() || !platform::FileExists(ini)) return;
  FTraceWT = platform::IniReadBool(ini, "Common", "TraceWT", false);
  FTraceWrapper = platform::IniReadBool(ini, "Common", "TraceWrapper", false);
  FPadDataFile = platform::IniReadString(ini, "Common", "PadDataFile", "");
  // The pad-data file is deleted only when the log itself is on and set to clear at start-up.
  if (Enabled() && ClearOnStartupSet() && !FPadDataFile.empty()) platform::DeleteFile(FPadDataFile);
}

void TPvPadFileLog::AddPadDataLine(std::u16string_view text) {
  if (!FEnabled || FPadDataFile.empty()) return;
  try {
    const std::string bytes = Utf16LeBytes(text);
    // The conversion runs before the lock, so only the append is serialized between threads.
    std::scoped_lock lock(FPadLogCS);
    AppendToLogFile(FPadDataFile, bytes);
  } catch (...) {
  }
}

void TPvPadFileLog::AddPadDataLine(std::string_view utf8) {
  if (!FEnabled || FPadDataFile.empty()) return;
  try {
    // The UTF-8 form converts and goes through the UTF-16 form, which checks the switch again and
    // writes.
    AddPadDataLine(platform::Utf8ToUtf16(utf8));
  } catch (...) {
  }
}

}  // namespace pvpad
