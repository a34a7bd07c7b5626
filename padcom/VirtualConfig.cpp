/*
 * Turns a line-based configuration text into virtual HID pad settings. ParseVirtualPads walks the
 * lines once and opens a pad at each [hid] or [hid ...] header. It fills that pad from key = value
 * lines and closes it with Finish at the next header or at the end; a bad line goes to Fail with
 * its line number. LoadVirtualPads reads the file, parses it, then checks each pad's stroke script
 * and keeps the script's text.
 */
#include "VirtualConfig.h"

#include <fstream>
#include <sstream>

#include "Errors.h"
#include "FirstGeneration.h"
#include "model/ModelTable.h"
#include "script/StrokeScript.h"

namespace padcom {

namespace {

std::string Trim(const std::string& s) {
  // Carriage returns count as blanks, so files with CRLF line ends parse the same; a line of
  // blanks only gives the empty string.
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

uint32_t Number(const std::string& value, int line, uint32_t max) {
  std::size_t used = 0;
  unsigned long n = 0;
  try {
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal, e.g. "0x10", "16" and "020" all
    // give 16.
    n = std::stoul(value, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole value must be consumed and must not exceed max, so "12ab", an empty value and
  // 0x10000 for a 16-bit field are all refused.
  if (used == 0 || used != value.size() || n > max)
    Fail(kErrInvalidParameter, "virtual pads, line " + std::to_string(line) + ": bad number \"" + value + "\"");
  return static_cast<uint32_t>(n);
}

// An AES key in hexadecimal: 32, 48 or 64 digits, or none.
std::vector<uint8_t> HexKey(const std::string& value, int line) {
  std::vector<uint8_t> key;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const int high = digit(value[i]), low = digit(value[i + 1]);
    if (high < 0 || low < 0) break;
    key.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  // Decoding stops at the first non-hex digit, and this length check catches that as well as an
  // odd length, e.g. "abc" decodes one byte, 2 is not 3, and it fails.
  if (key.size() * 2 != value.size() || !TFirstGeneration::KeySizeFits(key.size()))
    Fail(kErrInvalidParameter, "virtual pads, line " + std::to_string(line) + ": bad AES key (32, 48 or 64 hex digits)");
  return key;
}

void Finish(std::vector<TVirtualPadConfig>& pads, TVirtualPadConfig& pad, bool& open, uint32_t interfaces) {
  if (!open) return;
  // Missing names are filled so that there is one per interface: with no names at all the first
  // becomes Kind, and the rest become "Interface N"; e.g. three interfaces with only product = Pad
  // give Pad, Interface 2, Interface 3.
  if (pad.ProductNames.size() < interfaces) {
    const std::string first = pad.ProductNames.empty() ? pad.Kind : pad.ProductNames.front();
    while (pad.ProductNames.size() < interfaces)
      pad.ProductNames.push_back(pad.ProductNames.empty() ? first
                                                          : "Interface " + std::to_string(pad.ProductNames.size() + 1));
  }
  // Names beyond the interface count are dropped.
  pad.ProductNames.resize(interfaces);
  pads.push_back(pad);
  open = false;
}

}  // namespace

std::vector<TVirtualPadConfig> ParseVirtualPads(const std::string& text) {
  std::vector<TVirtualPadConfig> pads;
  TVirtualPadConfig pad;
  bool open = false;
  uint32_t interfaces = 1;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string s = Trim(raw);
    if (s.empty() || s[0] == '#' || s[0] == ';') continue;
    if (s.front() == '[') {
      Finish(pads, pad, open, interfaces);
      // The name is the text between '[' and the first ']', trimmed and lowered, and is empty
      // without a ']'; "[HID Left]" gives "hid left" and opens a pad.
      const std::string section = Lower(Trim(s.substr(1, s.find(']') == std::string::npos ? 0 : s.find(']') - 1)));
      if (section == "hid" || section.rfind("hid ", 0) == 0) {
        pad = TVirtualPadConfig{};
        interfaces = 1;
        open = true;
      }
      continue;
    }
    // Lines before the first section and lines of non-hid sections are skipped.
    if (!open) continue;
    const auto eq = s.find('=');
    if (eq == std::string::npos)
      Fail(kErrInvalidParameter, "virtual pads, line " + std::to_string(line) + ": no \"=\"");
    const std::string key = Lower(Trim(s.substr(0, eq)));
    const std::string value = Trim(s.substr(eq + 1));
    if (key == "kind") {
      bool found = false;
      // Matching is case-insensitive, and kind overwrites the vendor and product id with the
      // table's, so vid or pid lines must come after it to override them.
      for (const pvpad::TModelRow& row : pvpad::kModelTable) {
        if (Lower(std::string(row.ProductName)) == Lower(value)) {
          pad.Kind = std::string(row.ProductName);
          pad.VendorId = row.DefaultVid;
          pad.ProductId = row.ProductId;
          found = true;
        }
      }
      if (!found) Fail(kErrInvalidParameter, "virtual pads, line " + std::to_string(line) + ": unknown kind");
    } else if (key == "vid") {
      pad.VendorId = Number(value, line, 0xFFFF);
    } else if (key == "pid") {
      pad.ProductId = Number(value, line, 0xFFFF);
    } else if (key == "serial") {
      pad.Serial = value;
    } else if (key == "vendor") {
      pad.VendorName = value;
    } else if (key == "release") {
      pad.Release = Number(value, line, 0xFFFF);
    } else if (key == "interfaces") {
      interfaces = Number(value, line, 8);
      pad.InterfacesGiven = true;
      if (interfaces == 0) Fail(kErrInvalidParameter, "virtual pads, line " + std::to_string(line) + ": no interface");
    } else if (key.rfind("product", 0) == 0) {
      // "product" names interface 0 and "product1" to "product7" name the others; a higher or
      // non-numeric suffix is refused.
      const uint32_t index = key == "product" ? 0 : Number(key.substr(7), line, 7);
      if (pad.ProductNames.size() <= index) pad.ProductNames.resize(index + 1);
      pad.ProductNames[index] = value;
      pad.InterfacesGiven = true;
    } else if (key == "aeskey") {
      pad.AesKey = HexKey(value, line);
    } else if (key == "keys") {
      pad.Keys = Number(value, line, 64);
    } else if (key == "script") {
      pad.Script = value;
    } else if (key == "delay") {
      pad.AnswerDelayMs = Number(value, line, 60000);
    } else {
      Fail(kErrInvalidParameter, "virtual pads, line " + std::to_string(line) + ": unknown key \"" + key + "\"");
    }
  }
  Finish(pads, pad, open, interfaces);
  for (TVirtualPadConfig& p : pads)
    if (p.ProductNames.front().empty()) p.ProductNames.front() = p.Kind;
  return pads;
}

std::vector<TVirtualPadConfig> LoadVirtualPads(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail(kErrIo, "cannot read virtual pads file " + path);
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<TVirtualPadConfig> pads = ParseVirtualPads(text.str());
  // A script's file name is taken beside the pads file unless it is absolute.
  const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  for (TVirtualPadConfig& pad : pads) {
    if (pad.Script.empty()) continue;
    const std::string scriptPath = pad.Script.front() == '/' ? pad.Script : folder + "/" + pad.Script;
    // The script is parsed first, so a bad script fails the load with its own error text; only
    // then is its raw text kept in ScriptText.
    const pvpad::virt::StrokeScriptResult parsed = pvpad::virt::LoadStrokeScriptFile(scriptPath);
    if (!parsed.Ok()) Fail(kErrInvalidParameter, "virtual pads, script " + pad.Script + ": " + parsed.Error->Text());
    std::ifstream script(scriptPath, std::ios::binary);
    std::ostringstream scriptText;
    scriptText << script.rdbuf();
    pad.ScriptText = scriptText.str();
  }
  return pads;
}

}  // namespace padcom
