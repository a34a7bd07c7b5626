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
// The pen frame's timer: 14 bits, 2.69 ms a unit, wrapping from 16383 to 0.
inline constexpr int64_t kTimerTurn = 16384;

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
inline bool BlockHasNoClock(const uint8_t* b) {
  for (int i = 5; i <= 10; ++i)
    if (b[i] != 0x7F) return false;
  return true;
}
inline uint8_t Bcd(uint8_t v, uint8_t tensMask) { return uint8_t(((v & tensMask) >> 4) * 10 + (v & 0x0F)); }

// B5..B10 read as a clock by the table's digit masks (bits outside them are
// ignored): every ones digit 0..9, seconds and minutes up to 59, hours up to
// 23, day up to 31, month up to 12; or the six 0x7F of a pad without clock.
inline bool BlockClockIsValid(const uint8_t* b) {
  if (BlockHasNoClock(b)) return true;
  struct Field {
    uint8_t tensMask, max;
  };
  constexpr Field kFields[6] = {{0x70, 59}, {0x70, 59}, {0x30, 23}, {0x30, 31}, {0x10, 12}, {0xF0, 99}};
  for (int i = 0; i < 6; ++i) {
    const uint8_t v = b[5 + i];
    if ((v & 0x0F) > 9 || ((v & kFields[i].tensMask) >> 4) > 9 || Bcd(v, kFields[i].tensMask) > kFields[i].max)
      return false;
  }
  return true;
}

// An identity and clock block at b, 12 bytes after a frame header whose flag
// is `flagBefore` (0: the 12 bytes before were no frame).
//
// The block begins where the next frame would, so a pen frame there passes the
// block checksum whenever its masked bytes sum as its plain ones do (always for
// a pad with zero identity): taken as a block it would overwrite the identity
// and the signature's time stamp. A run that begins like a pen frame header
// (55 00 and a header flag other than the firmware and identity flags) is
// therefore a block only when it follows a firmware or identity frame, as the
// pads send their block, never a pen frame, and its clock bytes are a valid
// clock. So a genuine block whose identity begins 55 00 plus a pen flag
// passes. Firmware and identity frames themselves stay frames.
//
// What is left: a pen frame right after an identity frame whose masked bytes
// pass the block checksum (1 in 128) and read as a valid clock is still taken
// as a block; a genuine look-alike block after anything but a firmware or
// identity frame, with clock bytes that are no valid clock, or whose identity
// begins 55 00 and a firmware or identity flag, is still refused.
inline bool IsClockBlock(const uint8_t* b, uint8_t flagBefore = kFirmwareFlag) {
  if (!ChecksumHolds(b)) return false;
  if (!IsFrameHeader(b)) return true;
  if (b[2] == kFirmwareFlag || IsIdentityFlag(b[2])) return false;
  if (flagBefore != kFirmwareFlag && !IsIdentityFlag(flagBefore)) return false;
  return BlockClockIsValid(b);
}
inline TPadId UnmaskIdentity(const uint8_t* b) {
  TPadId id;
  for (int k = 0; k < 5; ++k) id[size_t(k)] = uint8_t(b[3 + k] ^ kIdentityMask[size_t(k)]);
  return id;
}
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
