#pragma once
// Text as the window toolkit must be given it to draw it as written: it reads
// '@' as the start of a symbol and draws a carriage return as "^M".
#include <string>
#include <string_view>

namespace pvpad::platform {

// CR LF and a lone CR become LF; every '@' is doubled; '&' stays as it is.
std::string LabelText(std::string_view text);

}  // namespace pvpad::platform
