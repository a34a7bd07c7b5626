#pragma once
// The driver's own logger: the file log plus the serial trace switches and the
// raw pad-data file that the HID input layer writes its report traces to.
#include <mutex>
#include <string>
#include <string_view>

#include "base/FileLogCore.h"

namespace pvpad {

class TPvPadFileLog final : public TFileLogCore {
 public:
  // Settings from the INI beside the library that holds this code.
  TPvPadFileLog();
  explicit TPvPadFileLog(TFileLogPaths paths);

  // Log every chunk of serial input / every firing of the serial update trigger.
  bool TraceWT() const { return FTraceWT; }
  bool TraceWrapper() const { return FTraceWrapper; }
  const std::string& PadDataFile() const { return FPadDataFile; }

  // Appends the text as it is (no prefix, no line end: callers pass whole
  // lines ending in CR LF) to the pad data file, when the log is on and one is set.
  void AddPadDataLine(std::u16string_view text);
  void AddPadDataLine(std::string_view utf8);

 private:
  void ReadPadSettings();

  std::mutex FPadLogCS;
  bool FTraceWT = false;
  bool FTraceWrapper = false;
  std::string FPadDataFile;
};

}  // namespace pvpad
