#pragma once
// Number reading without exceptions, as the stored formats need it: text that
// is no number reads as 0.
#include <cstdint>
#include <string_view>

namespace pvpad {

// Optional leading blanks, an optional sign, decimal digits, nothing after;
// anything else, or a value outside 32 bits signed, gives 0.
int32_t DecimalOr0(std::string_view text);
// One to eight hexadecimal digits after optional leading blanks; anything else gives 0.
uint32_t HexOr0(std::string_view text);

}  // namespace pvpad
