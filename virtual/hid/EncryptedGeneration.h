#pragma once
// The encrypted generation (the third generation and the later models): the
// basic commands plus, by byte 1 (answers carry the command in byte 1, a
// payload of at most 58 bytes from byte 7 with its Length in bytes 5-6):
//   1 mode: status Mode follows after PVV_VALUE_MODE_DELAY; 0 and 4 play the script
//   17 firmware: bytes 5-24 the record      18 bitmap parameters (model's layout)
//   19 ink raster: answers of <= 58 band bytes at Address, then Length 0
//   20, 21 document hashes   22 admin key (no answer)   36 clear transfer RAM
//   24 transfer RAM from bytes 2-3 on: chunks at Address, then Length 0
//   25 (WriteFile, interfaces not named "Interface 2"): bytes 3-4 RAM address,
//      5-6 size, 7.. data into the 4096-byte RAM
//   39 status: bytes 7-20, Length 14 (or 4 with the status word in 7-10)
//   40 unlock   54 copy RAM to buffer (bytes 3-6 the stream size)
//   56 data id -> transfer RAM (id 0 with a data key and public key 1: the
//      data key wrapped under the last 32-byte preliminary hash, else empty;
//      id 1 with a device key and a 32-byte final hash: its RSASSA-PKCS1-v1_5
//      SHA-256 signature)
//   57 user input (byte 3)   101 signature rectangle
//   120 brightness   211 frame buffer (DisplayFrame.h; modes 3, 4 and 0 prepare,
//   keep and drop the sign bitmap)
#include <array>
#include <cstdint>
#include <vector>

#include "BasicGeneration.h"
#include "DeviceKey.h"
#include "DisplayFrame.h"
#include "VirtualPadModels.h"

namespace padcom {

class TEncryptedGeneration : public TBasicGeneration {
 public:
  static constexpr std::size_t kRamSize = 4096;
  static constexpr std::size_t kPayload = 58;
  explicit TEncryptedGeneration(const TVirtualModel& model);

  void OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) override;
  bool OnWrite(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& data) override;
  bool SetValue(uint32_t key, int64_t value) override;
  bool SetData(uint32_t key, const std::vector<uint8_t>& data) override;
  bool GetData(uint32_t key, std::vector<uint8_t>& data) const override;
  std::unique_ptr<TPenReports> PenReports(const pvpad::virt::StrokeScript& script) override;

 protected:
  void ModeSet(TPadContext& pad, uint8_t param) override;

  // The later generations (ColourGeneration.h) build on these.
  void Chunks(TPadContext& pad, uint8_t command, const std::vector<uint8_t>& data, std::size_t from,
              std::size_t limit);
  uint8_t CurrentMode(TPadContext& pad) const;

  const TVirtualModel m_model;
  uint8_t m_status[14]{};
  uint8_t m_previousMode = 1, m_pendingMode = 1;
  uint64_t m_modeAt = 0;
  uint32_t m_modeDelay = 0;
  uint32_t m_statusLength = 14;
  uint32_t m_statusWord = 0;
  uint8_t m_userInput = 0;
  std::vector<uint8_t> m_firmware;
  std::array<std::vector<uint8_t>, 5> m_ramData;
  std::vector<uint8_t> m_transferRam;
  std::vector<uint8_t> m_ram = std::vector<uint8_t>(kRamSize, 0);
  std::vector<uint8_t> m_buffer;
  std::vector<uint8_t> m_adminKey, m_preHash, m_finalHash, m_unlockKey;
  TDeviceKey m_deviceKey;
  TDisplayFrame m_display;
  std::vector<uint8_t> m_dataKey;     // none or 32 bytes
  std::vector<uint8_t> m_publicKey1;  // PEM, checked when set
};

}  // namespace padcom
