#pragma once
// The pen report 03 of the encrypted HID pads (64 bytes, little-endian):
// counter, two points, and a fragment of the pad's ink raster at
// AddrOfBitmap (0 starts a new cycle over the raster).
//   0 id | 1 counter | 2-9, 10-17 stroke, x, y, pressure (16-bit each)
//   18-19 fragment address | 20 fragment length | 21-63 fragment
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pvpad {

struct THIDReport03 {
  static constexpr std::size_t kSize = 64;
  static constexpr std::size_t kBitmapDataSize = 43;
  struct TPoint {
    uint16_t LineNum, XPos, YPos, ZPressure;
  };
  uint8_t ID = 0;
  uint8_t PacketCounter = 0;
  TPoint Point[2]{};
  uint16_t AddrOfBitmap = 0;
  uint8_t BitmapDataLen = 0;
  uint8_t BitmapData[kBitmapDataSize]{};

  // From at least kSize bytes.
  static THIDReport03 From(const uint8_t* data) {
    auto le16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); };
    THIDReport03 r;
    r.ID = data[0];
    r.PacketCounter = data[1];
    for (int i = 0; i < 2; ++i) {
      const uint8_t* p = data + 2 + 8 * i;
      r.Point[i] = {le16(p), le16(p + 2), le16(p + 4), le16(p + 6)};
    }
    r.AddrOfBitmap = le16(data + 18);
    r.BitmapDataLen = data[20];
    std::memcpy(r.BitmapData, data + 21, kBitmapDataSize);
    return r;
  }
};

}  // namespace pvpad
