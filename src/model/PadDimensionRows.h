#pragma once
// The pad dimension rows every process starts with: pen area, resolution and
// display sizes per device group (a kind's row names its group). Plain data,
// so the virtual pads read the display sizes from here too.
#include <array>
#include <cstdint>

#include "model/DeviceKind.h"

namespace pvpad {

struct TPadDimension {
  std::array<int32_t, 4> Size{};  // MinX, MinY, MaxX, MaxY in sensor units
  uint16_t HorizDPI = 0, VertDPI = 0;
  uint16_t LcdWidthPhysical = 0, LcdHeightPhysical = 0;
  uint16_t LcdWidthLogical = 0, LcdHeightLogical = 0;
  bool operator==(const TPadDimension&) const = default;
};

inline constexpr int kPadDimensionRows = 8;
inline constexpr std::array<TPadDimension, kPadDimensionRows> kDefaultPadDimensions{{
    {{0, 0, 4040, 3300}, 1, 1, 0, 0, 0, 0},
    {{40, 810, 4040, 3300}, 1092, 1102, 0, 0, 0, 0},
    {{700, 1100, 3450, 3100}, 860, 920, 320, 240, 320, 240},
    {{0, 0, 3098, 825}, 800, 800, 240, 64, 240, 64},
    {{0, 0, 4443, 3332}, 1000, 1000, 640, 480, 640, 480},
    {{0, 0, 4095, 3099}, 1095, 1095, 320, 160, 320, 181},
    {{0, 0, 4443, 3332}, 1000, 1000, 480, 272, 480, 272},
    {{0, 0, 3780, 1005}, 1000, 1000, 320, 85, 320, 85},
}};

// The starting row of a kind's group; null for a kind without one.
constexpr const TPadDimension* DefaultPadDimensionOfKind(int kind) {
  const TKindRow* row = ModelRowOfKind(kind);
  if (!row || row->DimensionRow < 0 || row->DimensionRow >= kPadDimensionRows) return nullptr;
  return &kDefaultPadDimensions[size_t(row->DimensionRow)];
}

}  // namespace pvpad
