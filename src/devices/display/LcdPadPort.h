#pragma once
// What the HID displays need of a pad: the few commands that put pixels on
// its display. The HID pad objects implement it; a display borrows its pad's
// port for as long as it is installed and never owns it.
#include <cstdint>

namespace pvpad {

class TLCDPadPort {
 public:
  // DrawMode of command 10.
  static constexpr uint8_t kDrawReplace = 0, kDrawOr = 1, kDrawClear = 2;
  // WriteMode of command 211.
  static constexpr uint8_t kWriteReplace = 0, kWriteOr = 1;
  static constexpr uint16_t kMaxColumnBytes = 32;  // command 10
  static constexpr uint16_t kMaxFrameBytes = 57;   // command 211

  virtual ~TLCDPadPort() = default;
  // Command 10: `size` (at most 32) bytes of page `page` from column `column`.
  // False when it was not sent (also for a column or page beyond one byte).
  virtual bool LcdWriteColumns(uint16_t column, uint16_t page, const uint8_t* data, uint16_t size,
                               uint8_t drawMode) = 0;
  // Command 211: `size` (at most 57) bytes into the frame buffer at byte `address`.
  virtual bool LcdWriteFrameBuffer(uint16_t address, uint16_t size, const uint8_t* data, uint8_t writeMode) = 0;
  // The sign preparation mode (1/3); with `showOnSign` the next sign mode shows
  // what was written meanwhile.
  virtual bool LcdPrepareSignature(bool showOnSign) = 0;
};

}  // namespace pvpad
