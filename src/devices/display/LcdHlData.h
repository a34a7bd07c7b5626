#pragma once
// What the display shows when a capture starts (globLCDHLData): sign text
// rows, a 320 x 240 sign image, an extra sign image and the default picture's
// switches. The setter exports only store here.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/display/LcdBuffer.h"

namespace pvpad {

inline constexpr size_t kSignImageBytes = 9600;  // 40 bytes a row, 240 rows
// Bit k of byte i of a row is pixel x = 8 * i + k; a set bit is dark.
using LCDImageArray = std::array<uint8_t, kSignImageBytes>;

class TLCDHLData {
 public:
  TLCDHLData() = default;
  TLCDHLData(const TLCDHLData&) = delete;
  TLCDHLData& operator=(const TLCDHLData&) = delete;

  void Clear();
  std::unique_ptr<TLCDHLData> Clone() const;
  void AssignTo(TLCDHLData& data) const;

  // Rows below 0 or from 256 on are ignored.
  void SetSignText(int32_t lineNum, std::string_view text);
  void SetSignImage(bool assign, const uint8_t* image);
  // Encoding 0 rows (TLCDBufferV2), 1 pages (TLCDBufferHID); others, sides
  // outside 1..4096 and a row image whose width is no multiple of 8 make none.
  void SetSignImageEx(bool assign, int32_t encoding, int32_t width, int32_t height, const uint8_t* image,
                      uint32_t size);
  void SetMode(bool defaultPicture) { ShowDefaultPicture = defaultPicture; }
  void SetDefaultPictureOptions(bool drawFrame, bool drawSignatureLine, bool drawCopyrightText);

  std::vector<std::string> SignText;  // 8-bit, a string a row
  bool SignImageAssigned = false;
  LCDImageArray SignImage{};
  std::unique_ptr<TLCDBufferBase> SignImageEx;
  bool ShowDefaultPicture = true;
  bool DefaultPictureDrawFrame = true;
  bool DefaultPictureDrawSignatureLine = true;
  bool DefaultPictureDrawCopyrightText = true;
};

}  // namespace pvpad
