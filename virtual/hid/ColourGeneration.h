#pragma once
// The models with a colour display: the encrypted generation plus, by byte 1
// (refusals carry a non-zero byte 2):
//   1 mode: 5 view (byte 3: 0, 1 with sign button), 7 configuration (0-2),
//     10 dialog, 6 sign on the shown page; the status Mode follows; the
//     script plays in modes 0, 4 and 6
//   54 copy RAM to buffer: a stream starts anew once the buffer held its size
//   58 open file (bytes 2-21 name, 22 'r')   59 close file
//   62 copy file to RAM (bytes 2-5 count): at most that many bytes into the
//      transfer RAM (read by 24); refused at the end of the file
//   64 file info (bytes 2-21 name): 3-6 size, 7-10 id; refused when missing
//   70 page number text (bytes 2-21)   80 free RAM: bytes 3-6
//   100 bitmap from buffer (2-5 param, 6-9 size, 10-29 name, 30 flag): the
//      buffer's first `size` bytes, decoded here, become a named bitmap
//   212 display button (byte 2 code 200-203, byte 3 on/off)
//   39 status: Rotated, OpenState, ButtonEvent (cleared once read) as set
//   220 dialog scripts (DialogScriptEngine.h)
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DialogScriptEngine.h"
#include "EncryptedGeneration.h"

namespace padcom {

// A 16-bit run-length image stream as the pad decodes it: false for a broken one.
bool DecodePadImage(const std::vector<uint8_t>& stream, uint32_t& width, uint32_t& height,
                    std::vector<uint16_t>& codes);

class TColourGeneration : public TEncryptedGeneration {
 public:
  static constexpr std::size_t kNameLength = 20;
  explicit TColourGeneration(const TVirtualModel& model) : TEncryptedGeneration(model) {}

  void OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) override;
  bool SetValue(uint32_t key, int64_t value) override;
  bool GetData(uint32_t key, std::vector<uint8_t>& data) const override;
  bool SetData(uint32_t key, const std::vector<uint8_t>& data) override;
  bool SetFile(const std::string& name, uint32_t id, const std::vector<uint8_t>& data) override;
  bool GetNamedBitmap(const std::string& name, uint32_t& width, uint32_t& height,
                      std::vector<uint16_t>& codes) const override;

 protected:
  void ModeSet(TPadContext& pad, uint8_t param) override;
  // The dialog-script commands; ColourDialog.cpp.
  void OnDialogCommand(TPadContext& pad, const std::vector<uint8_t>& report);

 private:
  struct TPadFile {
    uint32_t Id = 0;
    std::vector<uint8_t> Bytes;
  };
  struct TNamedBitmap {
    uint32_t Width = 0, Height = 0;
    std::vector<uint16_t> Codes;
  };
  static std::string NameAt(const std::vector<uint8_t>& report, std::size_t at);
  void Refusable(TPadContext& pad, uint8_t command, bool ok, std::vector<uint8_t> answer);

  uint8_t m_rotated = 0, m_openState = 0, m_button = 0;
  uint32_t m_freeRam = 0;
  std::size_t m_streamSize = 0;  // of the stream in the buffer
  bool m_fileNoEnd = false;
  std::map<std::string, TPadFile> m_files;
  const TPadFile* m_open = nullptr;
  std::size_t m_openPosition = 0, m_openEnd = 0;
  std::map<std::string, TNamedBitmap> m_bitmaps;
  std::string m_pageText;
  std::array<uint8_t, 4> m_buttons{};
  TDialogScriptEngine m_dialog;  // 220 and the status byte UserScriptExecutionState
};

}  // namespace padcom
