#pragma once
// What the encrypted pads' pen-data handler asks of the real-time decryption,
// which lives above this folder (the security code implements it and the
// driver hands it to the HID family). Called on the pad library's thread.
#include <cstdint>

namespace pvpad {

enum class THidPenAction : uint8_t {
  Pass,     // no data key expected: the report's samples are used as received
  Hold,     // a data key is being fetched: keep the report until it is in place
  Decrypt,  // a data key is in place: decrypt a copy of bytes 2 to 17 first
};

class THidPenDecryption {
 public:
  static constexpr uint32_t kReportSize = 64;

  // Lock-free; the answer may change at once (the capture start decides).
  virtual THidPenAction PenReportAction() const noexcept = 0;
  // Copies the 64-byte report into `decrypted` with bytes 2 to 17 decrypted;
  // false when no key is in place (any more): then the copy is unchanged.
  virtual bool DecryptPenReport(const uint8_t* report, uint8_t* decrypted) noexcept = 0;

 protected:
  ~THidPenDecryption() = default;
};

}  // namespace pvpad
