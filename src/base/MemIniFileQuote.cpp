/*
 * Strips a single pair of enclosing double quotes from string values read through the base INI
 * reader.
 */
#include "base/MemIniFileQuote.h"

namespace pvpad {

std::string TMemIniFileQuote::ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const {
  std::string value = platform::MemIniFile::ReadString(section, key, defaultValue);
  // Example: "abc" in quotes reads as abc, and ""x"" reads as "x". A lone quote character is only
  // one byte long, so it is kept.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace pvpad
