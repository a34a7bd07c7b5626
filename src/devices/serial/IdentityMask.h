#pragma once
// The five-character mask of the serial pads' identity frames: identity byte k
// is data byte k of an identity frame XOR the low byte of character k. The
// pads, the capture parser, the identification parser and the virtual pad all
// use this one value.
#include <string_view>

namespace pvpad {

inline constexpr std::string_view kSerialIdentityMask = "PvPad";
static_assert(kSerialIdentityMask.size() == 5);

}  // namespace pvpad
