#pragma once
// INI files with the Windows private-profile semantics: sections and keys are
// case-insensitive, the first match wins, a write replaces the first match or
// appends (creating the section at the end). Writes are atomic. Text is 8-bit,
// passed through as bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::platform {

// Read straight from the file on every call, as GetPrivateProfileString does.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
// A number in decimal or with a "0x" prefix; anything else gives the default.
long long IniReadInteger(const std::string& path, std::string_view section, std::string_view key,
                         long long defaultValue);
// 0 false, any other number true, text that is not a number gives the default.
bool IniReadBool(const std::string& path, std::string_view section, std::string_view key, bool defaultValue);
bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);
std::vector<std::string> IniReadSectionNames(const std::string& path);
std::vector<std::string> IniReadSectionKeys(const std::string& path, std::string_view section);

// The whole file in memory (the platform's memory INI class): loaded once,
// written back by UpdateFile.
class MemIniFile {
 public:
  explicit MemIniFile(std::string path);  // a missing file gives an empty INI
  virtual ~MemIniFile() = default;
  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const;
  long long ReadInteger(std::string_view section, std::string_view key, long long defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;
  // Every line of a section in file order, trimmed, without blank and comment
  // lines; a value line as key=value with the blanks around "=" removed.
  std::vector<std::string> SectionLines(std::string_view section) const;
  void EraseSection(std::string_view section);
  bool UpdateFile() const;
  const std::string& FileName() const { return path_; }

 private:
  // Comment, blank and other lines are kept (`raw`) and written back as they were.
  struct Entry {
    std::string key, value;
    bool raw = false;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* Find(std::string_view section) const;
  Section* Find(std::string_view section);
  std::string path_;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::string eol_ = "\n";
};

}  // namespace pvpad::platform
