/*
 * Reads and writes one pad admission list file. The list holds serial numbers, kept sorted and
 * unique without regard to case, and is guarded by the hash in Security/Value. Load checks that
 * hash over the lines in file order before it replaces the list. Write merges new numbers into the
 * list and rewrites the whole file atomically with a fresh hash.
 */
#include "model/PadList.h"

#include <algorithm>

#include "base/MemIniFileQuote.h"
#include "platform/Codepage.h"
#include "platform/FileIo.h"
#include "security/crypto/IniHashMaker.h"

namespace pvpad {

std::string PadListCheckValue(const std::vector<std::string>& entries) {
  TIniHashMakerStream hasher;
  hasher.Clear();
  for (const std::string& entry : entries) hasher.AddData(entry);
  return hasher.GetHash();
}

void TPadList::Add(const std::string& number) {
  // The binary search needs FList sorted by AnsiCompareText, which holds because entries enter
  // only through Add.
  const auto at = std::lower_bound(FList.begin(), FList.end(), number, [](const std::string& a, const std::string& b) {
    return platform::AnsiCompareText(a, b) < 0;
  });
  // A number already present in any case is ignored, and the first spelling is kept.
  if (at != FList.end() && platform::AnsiSameText(*at, number)) return;
  FList.insert(at, number);
}

bool TPadList::Load() {
  const TMemIniFileQuote ini(FFileName);
  const std::vector<std::string> entries = ini.SectionLines("Common");
  // Exact comparison: lower-case digits in the file do not match.
  if (PadListCheckValue(entries) != ini.ReadString("Security", "Value", "")) return false;
  FList.clear();
  for (const std::string& entry : entries) Add(entry);
  return true;
}

bool TPadList::Write(const std::vector<std::string>& numbers) {
  for (const std::string& number : numbers) Add(number);
  std::string text = "[Common]\r\n";
  for (const std::string& entry : FList) text += entry + "\r\n";
  // The hash is taken over the sorted list that is written, so the file loads back and passes its
  // own check.
  text += "[Security]\r\nValue=" + PadListCheckValue(FList) + "\r\n";
  return platform::WriteFileAtomic(FFileName, text);
}

}  // namespace pvpad
