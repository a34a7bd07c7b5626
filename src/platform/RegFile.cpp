/*
 * Parses text in the REGEDIT4 layout into a HiveFile and writes it back. Parse goes line by line.
 * A bracketed line selects the current key through NormaliseKeyPath and AddKey, and the name=value
 * lines under it become String, Dword or Raw values. Any line it cannot read is dropped. Lookups
 * compare with SameName, so names that differ only in case meet as one key or value. Serialise
 * writes keys and values in vector order and writes Raw values verbatim, so a parse and serialise
 * round trip keeps values of unknown types.
 */
#include "platform/RegFile.h"

#include <cstdio>

#include "platform/Codepage.h"

namespace pvpad::platform::reg {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  // Only spaces and tabs are trimmed; Lines has already removed a trailing CR.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Reads a quoted string at s[0] == '"'; sets `rest` to what follows the
// closing quote. Nothing when the quote is not closed.
std::optional<std::string> ReadQuoted(std::string_view s, std::string_view& rest) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      rest = s.substr(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::optional<uint32_t> ParseDword(std::string_view s) {
  // At most eight hex digits, so the shifts cannot overflow 32 bits: "0000000a" gives 10, while ""
  // and "100000000" give nothing.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return std::nullopt;
    // "1F" gives 1, then (1 << 4) | 15 = 31.
    v = (v << 4) | d;
  }
  return v;
}

std::vector<std::string_view> Lines(std::string_view text) {
  // A UTF-8 byte-order mark is dropped before the text is split.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A final "\n" adds no empty last line. "a\n\nb" gives "a", "", "b".
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // The code-page comparison is tried only for equal byte lengths. Any other pair, and any
  // equal-length pair it rejects, is compared through UTF-16.
  if (a.size() == b.size() && AnsiSameText(a, b)) return true;  // the common ASCII case
  // Through UTF-16, so that two characters the code page lacks stay distinct.
  return WideSameText(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

std::string NormaliseKeyPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  bool first = true;
  // Using <= lets the part after the last backslash be seen too. Empty parts are skipped, so
  // "\HKCU\A\\B\" gives "", "HKCU", "A", "", "B", "" and then "A\B".
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // Only the first non-empty part is dropped as a hive name; "A\HKLM" keeps HKLM.
    if (first && (SameName(part, "HKEY_CURRENT_USER") || SameName(part, "HKEY_LOCAL_MACHINE") ||
                  SameName(part, "HKCU") || SameName(part, "HKLM"))) {
      first = false;
      continue;
    }
    first = false;
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

bool StorableKeyPath(std::string_view normalisedPath) {
  // "[-...]" reads as the deletion of a key, so such a path would not read back.
  return normalisedPath.empty() || normalisedPath[0] != '-';
}

Key* HiveFile::FindKey(std::string_view path) {
  return const_cast<Key*>(static_cast<const HiveFile*>(this)->FindKey(path));
}

const Key* HiveFile::FindKey(std::string_view path) const {
  // Returns the first match. AddKey never adds a second key of the same name.
  for (const Key& k : keys)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

Key& HiveFile::AddKey(std::string_view path) {
  // An existing key whose name matches in any case is returned with the spelling it already has.
  if (Key* k = FindKey(path)) return *k;
  keys.push_back({std::string(path), {}});
  // The reference holds until `keys` grows again.
  return keys.back();
}

Value* HiveFile::FindValue(Key& key, std::string_view name) {
  return const_cast<Value*>(FindValue(static_cast<const Key&>(key), name));
}

const Value* HiveFile::FindValue(const Key& key, std::string_view name) {
  for (const Value& v : key.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

HiveFile Parse(std::string_view text) {
  HiveFile hive;
  Key* current = nullptr;
  // The pointer stays valid because no value is added to the key while it is set.
  Value* continued = nullptr;  // a raw value whose last line ended in "\"
  for (std::string_view raw : Lines(text)) {
    // Continuation lines are appended untrimmed after a newline, so Serialise writes the raw lines
    // back as they were.
    if (continued) {
      continued->text += '\n';
      continued->text += raw;
      if (raw.empty() || raw.back() != '\\') continued = nullptr;
      continue;
    }
    std::string_view line = TrimBlanks(raw);
    // The header and ';' comment lines are skipped wherever they stand.
    if (line.empty() || line[0] == ';' || line == "REGEDIT4") continue;
    if (line[0] == '[') {
      // The path ends at the last ']', and text after it is ignored: "[A]x" selects A.
      size_t close = line.rfind(']');
      // Reset first, so values after a rejected header ("[-...]" or no closing bracket) are
      // dropped rather than joined to the previous key.
      current = nullptr;
      if (close == std::string_view::npos || line.size() < 2 || line[1] == '-') continue;
      std::string path = NormaliseKeyPath(line.substr(1, close - 1));
      if (!StorableKeyPath(path)) continue;
      current = &hive.AddKey(path);
      continue;
    }
    if (!current) continue;
    std::string name;
    std::string_view rest;
    if (line[0] == '@') {
      rest = line.substr(1);
    } else {
      std::optional<std::string> n = ReadQuoted(line, rest);
      if (!n) continue;
      name = std::move(*n);
    }
    rest = TrimBlanks(rest);
    if (rest.empty() || rest[0] != '=') continue;
    rest = TrimBlanks(rest.substr(1));
    Value value;
    value.name = std::move(name);
    if (!rest.empty() && rest[0] == '"') {
      std::string_view after;
      std::optional<std::string> t = ReadQuoted(rest, after);
      // Any text after the closing quote makes the line invalid.
      if (!t || !TrimBlanks(after).empty()) continue;
      value.type = Value::Type::String;
      value.text = std::move(*t);
    } else if (rest.substr(0, 6) == "dword:") {
      std::optional<uint32_t> d = ParseDword(rest.substr(6));
      if (!d) continue;
      value.type = Value::Type::Dword;
      value.dword = *d;
    } else if (rest.substr(0, 3) == "hex" || rest == "-") {
      value.type = Value::Type::Raw;
      value.text = std::string(line);
    } else {
      continue;
    }
    // The first of two values with the same name is the one that counts.
    if (HiveFile::FindValue(*current, value.name)) continue;
    current->values.push_back(std::move(value));
    // A Raw line that ends in a backslash pulls in the following lines as it is.
    if (current->values.back().type == Value::Type::Raw && line.back() == '\\') continued = &current->values.back();
  }
  return hive;
}

std::string Serialise(const HiveFile& hive) {
  std::string out = "REGEDIT4\n";
  char dword[16];
  for (const Key& k : hive.keys) {
    // Each key is preceded by a blank line, as under the header.
    out += "\n[" + k.path + "]\n";
    for (const Value& v : k.values) {
      if (v.type == Value::Type::Raw) {
        out += v.text + "\n";
        continue;
      }
      // The default value, with an empty name, is written as @.
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      if (v.type == Value::Type::String) {
        out += Quote(v.text);
      } else {
        // Always eight lowercase hex digits: 10 gives dword:0000000a. The 14 characters and the
        // terminator fit in 16.
        std::snprintf(dword, sizeof dword, "dword:%08x", unsigned(v.dword));
        out += dword;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace pvpad::platform::reg
