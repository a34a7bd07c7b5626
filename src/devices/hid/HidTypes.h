#pragma once
// Types the HID pad classes share: the modes asked of a pad, what an answer
// was recognised as, and the 65-byte feature report every command and answer
// uses (multi-byte fields little-endian).
#include <array>
#include <cstdint>

namespace pvpad {

enum THidMode : uint8_t {
  hmStandBy,
  hmSign,
  hmCalibrate,
  hmSync,
  hmPrepareSignature,
  hmViewDoc,
  hmViewDocSign,
  hmConfiguration,
  hmConfigurationTransparent,
  hmConfigurationNoHourglass,
  hmDialog
};

enum THidInReportKind : uint8_t {
  horkNone,
  horkAESNotConfirmed,
  horkAESConfirmed,
  horkClockReceived,
  horkClockSent,
  horkAESWritten,
  horkSerialReceived,
  horkBitmapParamReceived,
  horkBitmapReceived,
  horkDeviceUnlocked,
  horkStatusReceived,
  horkPreliminaryDocumentHashSet,
  horkFinalDocumentHashSet,
  horkModeSet,
  horkEncryptedAesKeyReceived,
  horkSignedDocHashReceived,
  horkCryptographicInfoReceived,
  horkCopyDataToRamReceived,
  horkTransferRamReceived,
  horkTransferRamSent,
  horkUserInputReceived,
  horkTransferRamCleared,
  horkFramebufDataSent,
  horkBitmapFromBufferReloaded,
  horkPageNumberStrSet,
  horkButtonEnabledStateSet,
  horkRamToBufferCopied,
  horkSignatureRectangleCreated,
  horkFileOpened,
  horkFileClosed,
  horkFileToRamCopied,
  horkRamFreeSpaceReceived,
  horkFileInfoReceived,
  horkBrightnessSet,
  horkFirmwareVersionReceived,
  horkDialogSuccess
};

// The feature report as bytes, with its fields by offset:
//   0 Extra (report id 0) | 1 Command | 2 CmdParam | 3-4 Address | 5-6 Length
//   7-38 PayloadV1 | 39-40 Checksum (first generation) | 7-64 PayloadV3
struct THIDInReport {
  static constexpr std::size_t kSize = 65;
  static constexpr std::size_t kPayloadOffset = 7;
  static constexpr std::size_t kPayloadV1Size = 32;
  static constexpr std::size_t kChecksumOffset = 39;
  static constexpr std::size_t kPayloadV3Size = 58;
  std::array<uint8_t, kSize> Bytes{};

  uint8_t& Extra() { return Bytes[0]; }
  uint8_t& Command() { return Bytes[1]; }
  uint8_t& CmdParam() { return Bytes[2]; }
  uint8_t Command() const { return Bytes[1]; }
  uint8_t CmdParam() const { return Bytes[2]; }
  uint16_t Address() const { return static_cast<uint16_t>(Bytes[3] | (Bytes[4] << 8)); }
  void SetAddress(uint16_t value) {
    Bytes[3] = static_cast<uint8_t>(value);
    Bytes[4] = static_cast<uint8_t>(value >> 8);
  }
  uint16_t Length() const { return static_cast<uint16_t>(Bytes[5] | (Bytes[6] << 8)); }
  void SetLength(uint16_t value) {
    Bytes[5] = static_cast<uint8_t>(value);
    Bytes[6] = static_cast<uint8_t>(value >> 8);
  }
  uint16_t Checksum() const { return static_cast<uint16_t>(Bytes[39] | (Bytes[40] << 8)); }
  uint8_t* Payload() { return Bytes.data() + kPayloadOffset; }
  const uint8_t* Payload() const { return Bytes.data() + kPayloadOffset; }
};

}  // namespace pvpad
