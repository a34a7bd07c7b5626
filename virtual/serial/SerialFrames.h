#pragma once
// The bytes a serial pad sends, built from the line protocol:
//   frame    55 00 flag d1..d8 sum      sum = (flag + d1 + ... + d8) AND 7F
//   flag     CC firmware frame; C6/C7/EE/EF identity frame; other header flags pen frames
//   identity dk = identity byte k XOR low byte of mask character k (k = 1..5)
//   pen      d1,d2: x; d3,d4: y; d5 pressure; d6,d7 timer (14 bits, 2.69 ms); d8 line.
//            v = 4096 - x (0..4095); d1 = v AND 7F; d2 = (v SHR 7) AND 0F, plus 10
//            when v < 2048 (otherwise 2048 is taken off v first); y likewise in d3, d4.
//            256 levels: d4 bit 20 set, d5 = pressure SHR 1, d4 bit 40 = pressure AND 1.
//            d1..d5 go out XOR the pad's identity, the sum is over the plain bytes.
//   block    12 bytes right after a frame's first 12: B0..B4 identity, B5..B10 the clock in
//            BCD (seconds, minutes, hours, day, month, two-digit year; six 7F: no clock),
//            B11 = (B2 + ... + B10) AND 7F.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pvpad::virt {

using SerialFrame = std::array<uint8_t, 12>;
using PadIdentity = std::array<uint8_t, 5>;

inline constexpr uint8_t kFirmwareFlag = 0xCC;
inline constexpr uint8_t kIdentityFlag = 0xC6;
inline constexpr uint8_t kPenFlag = 0x84;

struct PenSample {
  uint16_t X = 2048;      // 1..4096, device units
  uint16_t Y = 2048;
  uint8_t Pressure = 0;   // 0..127, or 0..255 with Levels256
  bool Levels256 = false;
  uint16_t Timer = 0;     // 0..16383
  uint8_t Line = 0;
};

struct PadClock {
  int Year = 2026, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;  // year: the last two digits go out
};

uint8_t FrameChecksum(uint8_t flag, const uint8_t* data8);
SerialFrame EncodeFirmwareFrame();
SerialFrame EncodeIdentityFrame(const PadIdentity& identity, std::string_view mask, uint8_t flag = kIdentityFlag);
// Values out of range are clamped to the field.
SerialFrame EncodePenFrame(const PenSample& sample, const PadIdentity& identity, uint8_t flag = kPenFlag);
SerialFrame EncodeClockBlock(const PadIdentity& identity, const std::optional<PadClock>& clock);

void Append(std::vector<uint8_t>& out, const SerialFrame& frame);

}  // namespace pvpad::virt
