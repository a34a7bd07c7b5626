#pragma once
// The byte stream of the serial pads, shared by the capture parser and the
// identification parser.
//
// Frame, 12 bytes:  0x55 0x00 flag d1..d8 checksum
//   header:   flag > 0x80 and flag & 0x04
//   checksum: (flag + d1 + ... + d8) & 0x7F, 8-bit sum
//   0xCC                    firmware frame, data not interpreted
//   0xC6 0xC7 0xEE 0xEF     identity frame: identity byte k = dk ^ mask[k]
//   any other header flag   pen frame, d1..d5 masked with the pad identity
// Identity and clock block: 12 bytes B0..B11 starting 12 bytes after a header,
//   valid when (B2 + ... + B10) & 0x7F == B11; B0..B4 identity, B5..B10 BCD
//   clock (s, min, h, day, month, year); six 0x7F: no clock.
#include <array>
#include <cstddef>
#include <cstdint>

#include "devices/serial/IdentityMask.h"
#include "model/DeviceTypes.h"

namespace pvpad::serial {

inline constexpr size_t kFrameSize = 12;
inline constexpr uint8_t kFrameStart = 0x55;
inline constexpr uint8_t kFirmwareFlag = 0xCC;

// Only each mask character's low byte is used.
inline constexpr std::array<uint8_t, 5> kIdentityMask{
    uint8_t(kSerialIdentityMask[0]), uint8_t(kSerialIdentityMask[1]), uint8_t(kSerialIdentityMask[2]),
    uint8_t(kSerialIdentityMask[3]), uint8_t(kSerialIdentityMask[4])};

inline bool IsFrameHeader(const uint8_t* b) {
  return b[0] == kFrameStart && b[1] == 0 && b[2] > 0x80 && (b[2] & 0x04) != 0;
}
inline bool IsIdentityFlag(uint8_t flag) { return (flag & 0xFE) == 0xC6 || (flag & 0xFE) == 0xEE; }
// Over flag and d1..d8 (b[2] to b[10]) against b[11].
inline bool ChecksumHolds(const uint8_t* b) {
  uint8_t sum = 0;
  for (int i = 2; i <= 10; ++i) sum = uint8_t(sum + b[i]);
  return (sum & 0x7F) == b[11];
}
// An identity and clock block. Twelve bytes that are themselves a frame with a
// good checksum are taken as that frame: a pen frame of a pad with zero
// identity that follows a header passes the block checksum, and would
// otherwise overwrite the identity and the signature's time stamp.
inline bool IsClockBlock(const uint8_t* b) { return ChecksumHolds(b) && !IsFrameHeader(b); }
inline TPadId UnmaskIdentity(const uint8_t* b) {
  TPadId id;
  for (int k = 0; k < 5; ++k) id[size_t(k)] = uint8_t(b[3 + k] ^ kIdentityMask[size_t(k)]);
  return id;
}
inline bool BlockHasNoClock(const uint8_t* b) {
  for (int i = 5; i <= 10; ++i)
    if (b[i] != 0x7F) return false;
  return true;
}
inline uint8_t Bcd(uint8_t v, uint8_t tensMask) { return uint8_t(((v & tensMask) >> 4) * 10 + (v & 0x0F)); }
inline GMTStampType BlockClock(const uint8_t* b) {
  GMTStampType t{};
  t.seconds = Bcd(b[5], 0x70);
  t.minutes = Bcd(b[6], 0x70);
  t.hours = Bcd(b[7], 0x30);
  t.days = Bcd(b[8], 0x30);
  t.months = Bcd(b[9], 0x10);
  t.years = Bcd(b[10], 0xF0);
  return t;
}

// An unmasked pen frame's fields.
struct PenSample {
  uint16_t X, Y;
  uint8_t Pressure, Line;
  uint32_t Timer;
};
inline uint16_t PenAxis(uint8_t lo, uint8_t hi) {
  uint32_t v = lo + (hi & 0x0Fu) * 128u;
  if ((hi & 0x10) == 0) v += 2048;
  return uint16_t(4096 - v);
}
// b points at the header; `pad255` is the record's flag (updated); honour256
// is false when 256 levels are ignored.
inline PenSample DecodePen(const uint8_t* b, bool& pad255, bool honour256) {
  const uint8_t* d = b + 2;  // d[1]..d[8]
  PenSample s{PenAxis(d[1], d[2]), PenAxis(d[3], d[4]), d[5], d[8], uint32_t(d[6]) + uint32_t(d[7]) * 128u};
  if (((d[4] & 0x20) != 0 || pad255) && honour256) {
    pad255 = true;
    s.Pressure = uint8_t(uint8_t(d[5] << 1) | ((d[4] & 0x40) ? 1 : 0));
  }
  return s;
}

}  // namespace pvpad::serial
