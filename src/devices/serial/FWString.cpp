/*
 * Maps the parser's type-string values to identifier text and writes parser text to the driver log
 * only while that log is enabled.
 */
#include "devices/serial/FWString.h"

#include "base/FileLog.h"

namespace pvpad {

std::string FWStringToText(int value) {
  static constexpr std::array<const char*, kFWStringCount> kNames{
      "fwPennavox", "fwPennaOEMS", "fwEPad", "fwZentapadBT", "fwZentapadUSB", "fwZentapadS",
      "fwOradRPadUSB", "fwOradRPadS", "fwLCD", "fwV2", "fwV3", "fwV4",
  };
  // Negative or too-large values give "<unknown>" instead of indexing past the table.
  if (value < 0 || value >= kFWStringCount) return "<unknown>";
  return kNames[value];
}

void LogParserText(std::string_view text) {
  TFileLogBase& log = GetFileLog();
  if (log.Enabled()) log.AddLine(text);
}

}  // namespace pvpad
