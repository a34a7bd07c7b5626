#pragma once
// The in-memory INI file whose string reads lose one pair of surrounding
// double quotes, so that values may be written as "text".
#include <string>
#include <string_view>

#include "platform/Ini.h"

namespace pvpad {

class TMemIniFileQuote : public platform::MemIniFile {
 public:
  using platform::MemIniFile::MemIniFile;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const override;
};

}  // namespace pvpad
