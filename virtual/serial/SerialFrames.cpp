/*
 * Builds the twelve-byte frames and the clock block a serial pad sends, following the table in the
 * header. Each frame starts from Header, gets its data bytes, and is sealed with FrameChecksum
 * over the flag and data before any identity masking. The clock block has its own sum instead.
 */
#include "serial/SerialFrames.h"

#include <algorithm>

namespace pvpad::virt {
namespace {

SerialFrame Header(uint8_t flag) {
  SerialFrame f{};
  f[0] = 0x55;
  f[1] = 0x00;
  f[2] = flag;
  return f;
}

void Seal(SerialFrame& f) { f[11] = FrameChecksum(f[2], &f[3]); }

// One axis into its two bytes (see the header's table).
void EncodeAxis(uint16_t value, uint8_t& lo, uint8_t& hi) {
  // Example: value 1000 gives v = 3096, at least 2048, so v becomes 1048 with hi 0, then lo = 0x18
  // and hi = 8; value 3000 gives v = 1096, so hi starts at 0x10 and ends at 0x18, with lo 0x48.
  int v = 4096 - std::clamp<int>(value, 1, 4096);
  hi = 0;
  if (v >= 2048) {
    v -= 2048;
  } else {
    hi = 0x10;
  }
  lo = static_cast<uint8_t>(v & 0x7F);
  hi = static_cast<uint8_t>(hi | ((v >> 7) & 0x0F));
}

// Clamped to 0..99, and the mask trims the tens nibble: 59 with mask 70 gives 0x59, but hour 45
// with mask 30 goes out as 0x05.
uint8_t Bcd(int value, uint8_t tensMask) {
  value = std::clamp(value, 0, 99);
  return static_cast<uint8_t>((((value / 10) << 4) & tensMask) | (value % 10));
}

}  // namespace

uint8_t FrameChecksum(uint8_t flag, const uint8_t* data8) {
  uint8_t sum = flag;
  for (int i = 0; i < 8; ++i) sum = static_cast<uint8_t>(sum + data8[i]);
  return sum & 0x7F;
}

SerialFrame EncodeFirmwareFrame() {
  SerialFrame f = Header(kFirmwareFlag);
  Seal(f);
  return f;
}

SerialFrame EncodeIdentityFrame(const PadIdentity& identity, std::string_view mask, uint8_t flag) {
  SerialFrame f = Header(flag);
  for (size_t k = 0; k < 5; ++k) {
    // Mask characters past its end count as zero, so those identity bytes go out unchanged.
    uint8_t m = k < mask.size() ? static_cast<uint8_t>(mask[k]) : 0;
    f[3 + k] = identity[k] ^ m;
  }
  Seal(f);
  return f;
}

SerialFrame EncodePenFrame(const PenSample& s, const PadIdentity& identity, uint8_t flag) {
  SerialFrame f = Header(flag);
  uint8_t* d = &f[3];
  EncodeAxis(s.X, d[0], d[1]);
  EncodeAxis(s.Y, d[2], d[3]);
  // Pressure 201 sets bits 20 and 40 in d4 and gives d5 = 100; the axis part of d4 never uses bits
  // above 1F.
  if (s.Levels256) {
    d[3] |= 0x20;
    if (s.Pressure & 1) d[3] |= 0x40;
    d[4] = static_cast<uint8_t>(s.Pressure >> 1);
  } else {
    d[4] = std::min<uint8_t>(s.Pressure, 0x7F);
  }
  const uint16_t timer = std::min<uint16_t>(s.Timer, 16383);
  d[5] = static_cast<uint8_t>(timer & 0x7F);
  d[6] = static_cast<uint8_t>((timer >> 7) & 0x7F);
  d[7] = s.Line;
  Seal(f);
  // The checksum was taken before this masking, so it covers the plain bytes.
  for (int k = 0; k < 5; ++k) d[k] ^= identity[k];
  return f;
}

SerialFrame EncodeClockBlock(const PadIdentity& identity, const std::optional<PadClock>& clock) {
  SerialFrame b{};
  std::copy(identity.begin(), identity.end(), b.begin());
  if (clock) {
    b[5] = Bcd(clock->Second, 0x70);
    b[6] = Bcd(clock->Minute, 0x70);
    b[7] = Bcd(clock->Hour, 0x30);
    b[8] = Bcd(clock->Day, 0x30);
    b[9] = Bcd(clock->Month, 0x10);
    b[10] = Bcd(clock->Year % 100, 0xF0);
  } else {
    std::fill(b.begin() + 5, b.begin() + 11, 0x7F);
  }
  uint8_t sum = 0;
  // Unlike a frame's sum, this one skips B0 and B1.
  for (int i = 2; i <= 10; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[11] = sum & 0x7F;
  return b;
}

void Append(std::vector<uint8_t>& out, const SerialFrame& frame) { out.insert(out.end(), frame.begin(), frame.end()); }

}  // namespace pvpad::virt
