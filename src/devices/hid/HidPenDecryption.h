#pragma once
// The real-time decryption as the HID family sees it: the capture start
// resets it, marks it pending and has it fetch the pad's data key; the
// encrypted pads' pen-data handler asks it, on the pad library's thread, what
// to do with each pen report and has it decrypt them. It lives above this
// folder (the security code implements it, start-up hands it to the family).
#include <cstdint>
#include <string>

namespace pvpad {

class THidInputVGEncrypted;

enum class THidPenAction : uint8_t {
  Pass,     // no data key expected: the report's samples are used as received
  Hold,     // a data key is being fetched: keep the report until it is in place
  Decrypt,  // a data key is in place: decrypt a copy of bytes 2 to 17 first
};

class THidPenDecryption {
 public:
  static constexpr uint32_t kReportSize = 64;

  // --- The capture start's side (the host's thread) ---
  // Inactive, not pending, no key.
  virtual void Reset() = 0;
  // Pen reports are held from now on, until a key is in place or Reset.
  virtual void MarkPending() = 0;
  // Fetches and unwraps the open pad's data key with the host's private key
  // 1 (PEM text); true when reports are decrypted from now on.
  virtual bool PrepareDecryption(THidInputVGEncrypted& ADevice, const std::string& PrivateKey1) = 0;

  // --- The pen-data handler's side ---
  // Lock-free; the answer may change at once (the capture start decides).
  virtual THidPenAction PenReportAction() const noexcept = 0;
  // Copies the 64-byte report into `decrypted` with bytes 2 to 17 decrypted;
  // false when no key is in place (any more): then the copy is unchanged.
  virtual bool DecryptPenReport(const uint8_t* report, uint8_t* decrypted) noexcept = 0;

 protected:
  ~THidPenDecryption() = default;
};

}  // namespace pvpad
