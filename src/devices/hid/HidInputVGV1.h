#pragma once
// The first generation (kind 6): 41-byte commands carrying the marker 0xA5F0
// at bytes 39-40 (answers are read 65 bytes long), pen reports 02 plain or
// with both points AES-encrypted under a key the host keeps per serial number.
// While several keys are candidates each report is decrypted with each of
// them and the keys whose points leave the sensor are dropped.
//
//   command 1  param 0: sign mode            param 1: stand-by
//   command 6  Length 16/24/32, bytes 7..: a new key -> answer 6, byte 2 = 2 once the user pressed
//   command 7  param 0: sync (read the key)  -> answer 7: byte 2 = 0 not yet, 1 with Length and the key
//   command 11 Length 7, bytes 7-13 packed decimal s, m, h, day of week, day, month, year % 100
//   command 12 -> answer 12 with Length 7
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capture/SignaturePreview.h"
#include "devices/hid/HidInputVG.h"
#include "devices/hid/HidReport02.h"
#include "model/PadDimension.h"

namespace pvpad {

struct DriverGlobals;

// What the pad needs from the key store and the ciphers, filled by the driver.
struct THidV1KeyServices {
  // The candidate keys of a serial number, raw bytes.
  std::function<std::vector<std::string>(const std::string& serial)> RetrieveKeys;
  // AES-decrypts one 16-byte block in place; false when that fails.
  std::function<bool(const std::string& key, uint8_t* block)> DecryptBlock;
};

class THidInputVGV1 : public THidInputVG {
 public:
  static constexpr uint32_t kReportSize = 41;
  static constexpr uint16_t kMarker = 0xA5F0;

  THidInputVGV1(std::string Serial, THidV1KeyServices keys);
  THidInputVGV1(std::string Serial, THidV1KeyServices keys, TPvPadCom& padCom, DriverGlobals& globals);
  ~THidInputVGV1() override;

  bool Open() override;
  void Close() override;
  bool SetMode(THidMode Mode) override;
  uint32_t GetFeatureReportSize() override { return kReportSize; }
  void PrepareCommand() override;
  bool IsReportValid(const THIDInReport& Report) override;
  bool ParseClockReport(const THIDInReport& Report) override;
  bool WriteTime(const TSystemTime& Time) override;
  THidInReportKind ParseReport(const THIDInReport& Report) override;

  // Size 16, 24 or 32; no answer awaited (horkAESWritten follows a press).
  bool StartSetAESKey(const uint8_t* Key, uint32_t Size);
  // The key the pad confirmed last (answer 7/1).
  std::string ConfirmedKey() const;

  // One input report of interface 0, as the library's thread delivers it.
  void OnInputReport(const uint8_t* data, std::size_t length);
  void ParseReport02(const uint8_t* data, std::size_t length);
  // Candidate keys left (tests and the log).
  std::size_t CandidateCount() const;

 protected:
  void MaskSecrets(uint8_t* copy, std::size_t length) const override;

 private:
  struct TCandidate {
    std::string Key;
    THIDReport02Holder Holder;
  };
  static void DataThunk(void* object, uint32_t device, uint32_t endPoint, const uint8_t* data, uint32_t length);
  bool StartSignMode();
  // Under AKCS.
  bool Decrypt(const std::string& key, THIDReport02& report) const;
  void CheckReportsValidity();
  void ParseDecryptedReport02(const THIDReport02& report);
  void AddPoint(const THIDReport02& report, int point, bool& ended);
  void MoveFramesOn();

  DriverGlobals& G;
  THidV1KeyServices FKeys;
  mutable std::mutex AKCS;  // the candidates and the frame state below
  bool FKeysInitialized = false;
  std::vector<TCandidate> FCandidates;
  bool FirstPacket = true;
  uint32_t FrameTime = 0;
  uint32_t FirstFrameTime = 0;
  uint32_t SavedLineNumber = 0;
  // The line-drawing preview, made by the first sign mode; under AKCS, which
  // the data thread holds while it draws and sign mode while it makes it.
  std::unique_ptr<TSignaturePreviewVGV1> SignaturePreview;
  TPadDimension DeviceDimensions;
  uint32_t AESKeyLength = 0;
  std::array<uint8_t, 32> AESKey{};
};

}  // namespace pvpad
