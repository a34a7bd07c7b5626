#pragma once
// The type strings the serial identification parser counts, in its order, and
// the small log routines it uses.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/DeviceTypes.h"

namespace pvpad {

enum TFWString : uint8_t {
  fwPennavox,
  fwPennaOEMS,
  fwEPad,
  fwZentapadBT,
  fwZentapadUSB,
  fwZentapadS,
  fwOradRPadUSB,
  fwOradRPadS,
  fwLCD,
  fwV2,
  fwV3,
  fwV4,
};
inline constexpr int kFWStringCount = 12;

// The text each value stands for in the lower-cased answer of a pad.
inline constexpr std::array<std::string_view, kFWStringCount> kFWStringTexts{
    "pennavox", "pennaoems", "epad", "zpadbt", "zpadusb", "zpads",
    "oradrpadusb", "oradrpads", "lcd", "* v2.", "* v3.", "* v4.",
};

// A set over TFWString (16 bits).
using TFWStringSet = uint16_t;
constexpr TFWStringSet FWBit(TFWString v) { return static_cast<TFWStringSet>(1u << v); }
inline constexpr TFWStringSet kFWOemGroup = FWBit(fwPennavox) | FWBit(fwPennaOEMS);
inline constexpr TFWStringSet kFWTypeGroup = FWBit(fwEPad) | FWBit(fwZentapadBT) | FWBit(fwZentapadUSB) |
                                             FWBit(fwZentapadS) | FWBit(fwOradRPadUSB) | FWBit(fwOradRPadS);
inline constexpr TFWStringSet kFWVersionGroup = FWBit(fwV2) | FWBit(fwV3) | FWBit(fwV4);
inline constexpr TFWStringSet kFWDisplayGroup = FWBit(fwLCD);

// The identifier ("fwZentapadUSB"); "<unknown>" for any other value.
std::string FWStringToText(int value);
// Writes the text to the driver log.
void LogParserText(std::string_view text);

}  // namespace pvpad
