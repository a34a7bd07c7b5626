/*
 * Reads and writes INI files in two ways. The Ini* functions read the whole file on each call:
 * FindSection locates the first section of a name, and ini::ParseLine classifies the lines in it.
 * IniWriteString rebuilds the text with one line replaced or inserted and writes it under one
 * process-wide mutex. MemIniFile parses the file once into a preamble and sections of entries;
 * lines that are not values are kept verbatim as raw entries. It serves reads and edits from
 * memory and writes everything back only when UpdateFile is called. Section and key names are
 * trimmed and compared through AnsiSameText.
 */
#include "platform/Ini.h"

#include <mutex>

#include "platform/Codepage.h"
#include "platform/FileIo.h"
#include "platform/IniParse.h"

namespace pvpad::platform {
namespace {

using ini::LineKind;

// Read-modify-write of one file by two threads of this process would lose an update.
std::mutex& IniWriteMutex() {
  // The function-local static is made once, on first use, so every writer shares one mutex; it
  // orders threads of this process only.
  static std::mutex m;
  return m;
}

// Line index range [begin, end) of the body of the first section named `section`;
// begin is npos when there is none.
struct SectionSpan {
  // For the lines "[a]", "x=1", "[b]", FindSection on "a" gives header 0 and end 2; with no match,
  // header stays npos.
  size_t header = std::string::npos, end = 0;
};

SectionSpan FindSection(const std::vector<std::string_view>& lines, std::string_view section) {
  SectionSpan span;
  std::string_view wanted = ini::Trim(section);
  for (size_t i = 0; i < lines.size(); ++i) {
    ini::Line l = ini::ParseLine(lines[i]);
    if (l.kind != LineKind::Section) continue;
    // Once a match is found, the next section header ends its body, so later sections of the same
    // name are never looked at.
    if (span.header != std::string::npos) {
      span.end = i;
      return span;
    }
    if (AnsiSameText(l.name, wanted)) span.header = i;
  }
  span.end = lines.size();
  return span;
}

std::optional<std::string> FindValue(const std::string& path, std::string_view section, std::string_view key) {
  std::string text;
  if (!ReadWholeFile(path, text)) return std::nullopt;
  std::vector<std::string_view> lines = ini::SplitLines(text);
  SectionSpan span = FindSection(lines, section);
  if (span.header == std::string::npos) return std::nullopt;
  std::string_view wanted = ini::Trim(key);
  for (size_t i = span.header + 1; i < span.end; ++i) {
    ini::Line l = ini::ParseLine(lines[i]);
    // The first matching key in the section wins; a repeated key further down is ignored.
    if (l.kind == LineKind::Value && AnsiSameText(l.name, wanted)) return std::string(l.value);
  }
  return std::nullopt;
}

}  // namespace

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
  std::optional<std::string> v = FindValue(path, section, key);
  if (!v) return std::string(defaultValue);
  // As GetPrivateProfileString does: one pair of enclosing quotes is dropped.
  if (v->size() >= 2 && (v->front() == '"' || v->front() == '\'') && v->back() == v->front())
    return v->substr(1, v->size() - 2);
  return *v;
}

long long IniReadInteger(const std::string& path, std::string_view section, std::string_view key,
                         long long defaultValue) {
  std::optional<std::string> v = FindValue(path, section, key);
  if (!v) return defaultValue;
  // A value that does not parse as an integer gives the default, just as a missing file, section
  // or key does.
  return ini::ParseInteger(*v, false).value_or(defaultValue);
}

bool IniReadBool(const std::string& path, std::string_view section, std::string_view key, bool defaultValue) {
  std::optional<std::string> v = FindValue(path, section, key);
  if (!v) return defaultValue;
  std::optional<long long> n = ini::ParseInteger(*v, false);
  // Any nonzero integer is true; text that does not parse as an integer, such as "yes", gives the
  // default.
  return n ? *n != 0 : defaultValue;
}

bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  std::string_view sec = ini::Trim(section), k = ini::Trim(key), val = ini::Trim(value);
  // Invalid names or values return false before the lock is taken and leave the file untouched.
  if (!ini::SafeSectionName(sec) || !ini::SafeKey(k) || !ini::SafeValue(val)) return false;
  std::scoped_lock lock(IniWriteMutex());
  std::string text;
  // Any read failure is treated as an empty file, and the text written then holds only the new
  // header and line.
  ReadWholeFile(path, text);  // a missing file is created
  bool crlf = false;
  // crlf records whether the file used CRLF, so that the rewritten file keeps the same line
  // ending.
  std::vector<std::string_view> lines = ini::SplitLines(text, &crlf);
  // Built with append: GCC 12 at -O3 warns falsely about operator+ on string temporaries.
  std::string newLine(k);
  newLine.append("=").append(val);
  std::string header("[");
  header.append(sec).append("]");
  // out holds views into text, newLine and header, all of which outlive it until result is built.
  std::vector<std::string_view> out;
  SectionSpan span = FindSection(lines, sec);
  if (span.header == std::string::npos) {
    out = lines;
    out.push_back(header);
    out.push_back(newLine);
  } else {
    // lastContent tracks the last non-blank line, so a new key goes before the blank lines that
    // separate sections: in "[a]", "x=1", "", "[b]", a new key lands right after x=1.
    size_t replace = std::string::npos, lastContent = span.header;
    for (size_t i = span.header + 1; i < span.end; ++i) {
      ini::Line l = ini::ParseLine(lines[i]);
      if (l.kind != LineKind::Blank) lastContent = i;
      // Only the first matching key is replaced; the loop stops there.
      if (l.kind == LineKind::Value && AnsiSameText(l.name, k)) {
        replace = i;
        break;
      }
    }
    out = lines;
    if (replace != std::string::npos) out[replace] = newLine;
    else out.insert(out.begin() + std::ptrdiff_t(lastContent + 1), newLine);
  }
  std::string eol = crlf ? "\r\n" : "\n";
  std::string result;
  for (std::string_view l : out) {
    // Every line, the last included, ends with the detected line ending.
    result += l;
    result += eol;
  }
  return WriteFileAtomic(path, result);
}

std::vector<std::string> IniReadSectionNames(const std::string& path) {
  std::string text;
  std::vector<std::string> names;
  if (!ReadWholeFile(path, text)) return names;
  for (std::string_view raw : ini::SplitLines(text)) {
    ini::Line l = ini::ParseLine(raw);
    if (l.kind != LineKind::Section) continue;
    bool seen = false;
    // Names are compared case-insensitively, so [Main] and [MAIN] are listed once, under the first
    // spelling.
    for (const std::string& n : names) seen = seen || AnsiSameText(n, l.name);
    if (!seen) names.emplace_back(l.name);
  }
  return names;
}

std::vector<std::string> IniReadSectionKeys(const std::string& path, std::string_view section) {
  std::string text;
  std::vector<std::string> keys;
  if (!ReadWholeFile(path, text)) return keys;
  std::vector<std::string_view> lines = ini::SplitLines(text);
  SectionSpan span = FindSection(lines, section);
  if (span.header == std::string::npos) return keys;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    ini::Line l = ini::ParseLine(lines[i]);
    // Keys come only from the first section of that name, in file order, with repeats kept.
    if (l.kind == LineKind::Value) keys.emplace_back(l.name);
  }
  return keys;
}

// --- MemIniFile -------------------------------------------------------------

MemIniFile::MemIniFile(std::string path) : path_(std::move(path)) {
  std::string text;
  // A file that cannot be read leaves the object empty, with eol_ at its default.
  if (!ReadWholeFile(path_, text)) return;
  bool crlf = false;
  std::vector<std::string_view> lines = ini::SplitLines(text, &crlf);
  if (crlf) eol_ = "\r\n";
  Section* current = nullptr;
  for (std::string_view raw : lines) {
    ini::Line l = ini::ParseLine(raw);
    if (l.kind == LineKind::Section) {
      // A section that appears twice is one section, as the memory INI class has it.
      current = Find(l.name);
      if (!current) {
        sections_.push_back({std::string(l.name), {}});
        current = &sections_.back();
      }
    } else if (!current) {
      // Every line before the first section, whatever its kind, is kept verbatim in the preamble.
      preamble_.emplace_back(raw);
    } else if (l.kind == LineKind::Value) {
      current->entries.push_back({std::string(l.name), std::string(l.value), false});
    } else {
      // Comments, blank lines and other non-value lines keep their whole text in value, with raw
      // set.
      current->entries.push_back({{}, std::string(raw), true});
    }
  }
}

const MemIniFile::Section* MemIniFile::Find(std::string_view section) const {
  std::string_view wanted = ini::Trim(section);
  for (const Section& s : sections_)
    if (AnsiSameText(s.name, wanted)) return &s;
  return nullptr;
}

MemIniFile::Section* MemIniFile::Find(std::string_view section) {
  // The non-const overload reuses the const search and casts its result back.
  return const_cast<Section*>(static_cast<const MemIniFile*>(this)->Find(section));
}

std::string MemIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
  if (const Section* s = Find(section)) {
    std::string_view wanted = ini::Trim(key);
    for (const Entry& e : s->entries)
      if (!e.raw && AnsiSameText(e.key, wanted)) return e.value;
  }
  return std::string(defaultValue);
}

std::vector<std::string> MemIniFile::SectionLines(std::string_view section) const {
  std::vector<std::string> lines;
  const Section* s = Find(section);
  if (!s) return lines;
  for (const Entry& e : s->entries) {
    if (!e.raw) {
      lines.push_back(e.key + "=" + e.value);
      continue;
    }
    const ini::Line l = ini::ParseLine(e.value);
    // Blank and comment lines are dropped; any other raw line, such as one without '=', is
    // returned trimmed.
    if (l.kind == LineKind::Blank || l.kind == LineKind::Comment) continue;
    lines.emplace_back(ini::Trim(e.value));
  }
  return lines;
}

long long MemIniFile::ReadInteger(std::string_view section, std::string_view key, long long defaultValue) const {
  // Checking that the key exists first means a missing key gives the default without parsing an
  // empty string.
  if (!ValueExists(section, key)) return defaultValue;
  return ini::ParseInteger(ReadString(section, key, {}), true).value_or(defaultValue);
}

bool MemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default is passed as 1 or 0, so a missing or unparsable value comes back as the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void MemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view sec = ini::Trim(section), k = ini::Trim(key), val = ini::Trim(value);
  // Invalid input is dropped silently; nothing reports it to the caller.
  if (!ini::SafeSectionName(sec) || !ini::SafeKey(k) || !ini::SafeValue(val)) return;
  Section* s = Find(sec);
  if (!s) {
    // A new section is added after all loaded ones.
    sections_.push_back({std::string(sec), {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (!e.raw && AnsiSameText(e.key, k)) {
      e.value = std::string(val);
      return;
    }
  }
  // After the section's last line that is not blank.
  auto pos = s->entries.end();
  while (pos != s->entries.begin() && (pos - 1)->raw && ini::Trim((pos - 1)->value).empty()) --pos;
  s->entries.insert(pos, {std::string(k), std::string(val), false});
}

bool MemIniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool MemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  if (const Section* s = Find(section)) {
    std::string_view wanted = ini::Trim(key);
    for (const Entry& e : s->entries)
      if (!e.raw && AnsiSameText(e.key, wanted)) return true;
  }
  return false;
}

std::vector<std::string> MemIniFile::Sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> MemIniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section))
    for (const Entry& e : s->entries)
      if (!e.raw) keys.push_back(e.key);
  return keys;
}

void MemIniFile::EraseSection(std::string_view section) {
  std::string_view wanted = ini::Trim(section);
  // Every section matching the trimmed name is removed, along with all its entries.
  std::erase_if(sections_, [&](const Section& s) { return AnsiSameText(s.name, wanted); });
}

bool MemIniFile::UpdateFile() const {
  std::string out;
  for (const std::string& l : preamble_) out += l + eol_;
  for (const Section& s : sections_) {
    // Sections are separated by a blank line (loaded ones keep their own).
    std::string blank = eol_ + eol_;
    // endsBlank holds when out is a single line ending (one empty preamble line) or already ends
    // in two, and then no blank line is added; after "x=1\n", one more "\n" is added before the
    // next header.
    bool endsBlank = out.size() == eol_.size() ||
                     (out.size() >= blank.size() && out.compare(out.size() - blank.size(), blank.size(), blank) == 0);
    if (!out.empty() && !endsBlank) out += eol_;
    out += "[" + s.name + "]" + eol_;
    for (const Entry& e : s.entries) out += (e.raw ? e.value : e.key + "=" + e.value) + eol_;
  }
  // The whole text is built first and then written in one WriteFileAtomic call, whose result is
  // returned.
  return WriteFileAtomic(path_, out);
}

}  // namespace pvpad::platform
