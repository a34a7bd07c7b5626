#pragma once
// The first generation's 20-byte pen report (report 02) and the reports kept
// per candidate key while the pad's key is not yet known.
//
//   0 ID (1 plain, 2 bytes 2-17 AES-encrypted) | 1 PacketCounter
//   2 LineNum1 | 4 XPos1 | 6 YPos1 | 8 ZPressure1 (0: pen up)
//   10 LineNum2 | 12 XPos2 | 14 YPos2 | 16 ZPressure2 | 18 Checksum 0xA5F0
// (16-bit fields little-endian)
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/PadDimension.h"

namespace pvpad {

struct THIDReport02 {
  static constexpr std::size_t kSize = 20;
  static constexpr std::size_t kCipherOffset = 2;
  static constexpr std::size_t kCipherSize = 16;
  static constexpr uint16_t kMarker = 0xA5F0;
  std::array<uint8_t, kSize> Bytes{};

  uint16_t Word(std::size_t offset) const {
    return static_cast<uint16_t>(Bytes[offset] | (Bytes[offset + 1] << 8));
  }
  uint8_t ID() const { return Bytes[0]; }
  uint8_t PacketCounter() const { return Bytes[1]; }
  // Point 0 or 1: line, x, y, pressure.
  uint16_t LineNum(int point) const { return Word(2 + 8 * point); }
  uint16_t XPos(int point) const { return Word(4 + 8 * point); }
  uint16_t YPos(int point) const { return Word(6 + 8 * point); }
  uint16_t ZPressure(int point) const { return Word(8 + 8 * point); }
  uint16_t Checksum() const { return Word(18); }
};

class THIDReport02Holder {
 public:
  explicit THIDReport02Holder(const TPadDimension* APDimension) : FPDimension(APDimension) {}
  void AddReport(const THIDReport02& Data) { Reports.push_back(Data); }
  // Empty, or both points of the last report within the sensor and pressure <= 256.
  bool IsValid() const;

  std::vector<THIDReport02> Reports;

 private:
  const TPadDimension* FPDimension;
};

}  // namespace pvpad
