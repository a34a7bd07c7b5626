#pragma once
// Helpers of the file-log and profiler tests: INI files in a temporary folder,
// log files read back as UTF-8 lines, and a logger that records its lines.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestEnvironment.h"
#include "base/FileLog.h"
#include "platform/Codepage.h"

namespace pvpad::test {

inline void WriteTextFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::u16string DecodeUtf16Le(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += char16_t(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8));
  return text;
}

// The file's lines (UTF-8), split at CR LF; a missing file gives none.
inline std::vector<std::string> ReadLogLines(const std::string& path) {
  const std::string utf8 = platform::Utf16ToUtf8(DecodeUtf16Le(ReadBytes(path)));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(utf8.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(utf8.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The text after the "dd-mmm-yyyy hh:mm:ss.zzz (TTTTTTTT): " prefix.
inline std::string StripPrefix(const std::string& line) {
  const size_t at = line.find("): ");
  return at == std::string::npos || at != 34 ? line : line.substr(at + 3);
}

inline std::vector<std::string> ReadLogTexts(const std::string& path) {
  std::vector<std::string> texts;
  for (const std::string& line : ReadLogLines(path)) texts.push_back(StripPrefix(line));
  return texts;
}

// An enabled logger that keeps its lines (UTF-8) and whether each had the prefix.
class RecordingLog final : public TFileLogBase {
 public:
  RecordingLog() { FEnabled = true; }
  using TFileLogBase::AddLine;
  void AddLine(std::string_view branch, std::u16string_view text, bool writePrefix) override {
    lines.push_back(platform::Utf16ToUtf8(text));
    prefixed.push_back(writePrefix);
    branches.emplace_back(branch);
  }
  void PackBWImage(std::u16string_view, const TBitmap&) override {}
  void PrintLastError(std::u16string_view, int) override {}
  void SaveDataToFile(const std::string&, const void*, uint32_t) override {}
  void SaveStringToFile(const std::string&, std::string_view) override {}
  void SaveBitmapToFile(const std::string&, const TBitmap&) override {}

  std::vector<std::string> lines;
  std::vector<bool> prefixed;
  std::vector<std::string> branches;
};

}  // namespace pvpad::test
