/*
 * Drives the serial pads' display with its byte protocol. Text goes straight to the text cells.
 * Pixels change a TLCDBufferV2 copy and are then sent as runs of buffer bytes at pixel addresses.
 * The write mode decides when: each byte at once, as one growing contiguous run, or marked in a
 * changed-byte bitmap that FlushPixels turns into runs. Clear and font commands are flushed and
 * followed by fixed pauses.
 */
#include "devices/display/LcdV2.h"

#include <algorithm>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Time.h"

namespace pvpad {
namespace {

constexpr uint8_t kClearText = 0x11, kClearPixels = 0x10, kOneByte = 0x20, kRun = 0x50, kFont = 0x82;
constexpr uint32_t kClearTextPause = 250, kClearScreenPause = 200, kFontPause = 300;

// The high address byte is added into the command byte; for example, a run at address 1300 (0x514)
// starts 0x55, 0x14.
std::string Head(uint8_t command, uint32_t address) {
  std::string h;
  h += char(command + ((address >> 8) & 0xFF));
  h += char(address & 0xFF);
  return h;
}

}  // namespace

TLCDV2::TLCDV2(std::unique_ptr<TLCDWriter> port, int32_t width, int32_t height)
    : TLCDBase(width, height), Port(std::move(port)) {
  Buffer = std::make_unique<TLCDBufferV2>(width, height);
  // One bit per buffer byte, rounded up, so a 13-byte buffer needs 2 map bytes.
  ChangedMap.assign((Buffer->Data.size() + 7) / 8, 0);
}

void TLCDV2::FlushPort() { Port->Flush(); }

bool TLCDV2::TextOut(uint16_t x, uint16_t y, std::string_view text) {
  if (text.empty()) return false;
  // Only the text cells: a start or an end beyond them would write pixel
  // memory (from address 1200) or spill into the command bytes.
  const uint32_t cells = uint32_t(kTextColumns) * uint32_t(std::max(TextRows(), 0));
  if (x >= kTextColumns || y >= TextRows()) return false;
  const uint32_t address = uint32_t(y) * kTextColumns + x;
  // Cut to at most 257 characters and to the cells left; for example, with 30 rows, row 29 and
  // column 30 is address 1190 of 1200 cells, so at most 10 characters are sent.
  text = text.substr(0, std::min<size_t>({text.size(), kMaxRun, cells - address}));
  // A single character needs the one-byte command, because the run command encodes n - 2 and so
  // carries at least 2 bytes.
  if (text.size() == 1) {
    Port->Write(Head(kOneByte, address) + text[0]);
  } else {
    Port->Write(Head(kRun, address) + char(text.size() - 2) + std::string(text));
  }
  return true;
}

void TLCDV2::DrawImage(uint16_t x, uint16_t y, const TBitmap& image) {
  // Delayed mode gathers neighbouring byte changes into one run, and the caller's mode is given
  // back after the flush.
  const LCDWriteModeType old = SetWriteMode(wmDelayed);
  for (int i = 0; i < image.Height(); ++i)
    for (int j = 0; j < image.Width(); ++j) {
      const int px = x + j, py = y + i;
      if (px > 0xFFFF || py > 0xFFFF) continue;
      // A 0 pixel in the image is dark on the pad and is set; any other value is reset.
      if (image.Pixel(j, i) == 0)
        SetPixel(uint16_t(px), uint16_t(py));
      else
        ResetPixel(uint16_t(px), uint16_t(py));
    }
  FlushPixels();
  SetWriteMode(old);
}

void TLCDV2::ClearText() {
  Port->Write(std::string(1, char(kClearText)));
  Port->Flush();
  platform::Sleep(kClearTextPause);
}

void TLCDV2::ClearScreen() {
  Port->Write(std::string(1, char(kClearText)));
  Port->Flush();
  platform::Sleep(kClearTextPause);
  Port->Write(std::string(1, char(kClearPixels)));
  Port->Flush();
  // The local copy is cleared too, so later runs send bytes that match the blank pad.
  Buffer->Clear();
  platform::Sleep(kClearScreenPause);
}

void TLCDV2::Load8x8Font(const LCDFont8x8Data& font) {
  std::string bytes(1, char(kFont));
  bytes.append(reinterpret_cast<const char*>(font.data()), font.size());
  Port->Write(bytes);
  Port->Flush();
  platform::Sleep(kFontPause);
}

LCDWriteModeType TLCDV2::SetWriteMode(LCDWriteModeType mode) {
  const LCDWriteModeType old = WriteMode;
  // Pending pixels are sent before a mode change, because each mode keeps its pending bytes in a
  // different form.
  if (mode != WriteMode && PixelsDelayed) FlushPixels();
  WriteMode = mode;
  return old;
}

void TLCDV2::SetPixel(uint16_t x, uint16_t y) {
  int64_t i = 0;
  // The index is that of the buffer byte holding the pixel; it is what gets sent, not the pixel
  // itself.
  if (x >= FWidth || y >= FHeight || !Buffer->GetByteIndex(x, y, i)) return;
  Buffer->SetPixel(x, y);
  Changed(i);
}

void TLCDV2::ResetPixel(uint16_t x, uint16_t y) {
  int64_t i = 0;
  if (x >= FWidth || y >= FHeight || !Buffer->GetByteIndex(x, y, i)) return;
  Buffer->ResetPixel(x, y);
  Changed(i);
}

void TLCDV2::Changed(int64_t index) {
  const uint32_t i = uint32_t(index);
  switch (WriteMode) {
    case wmImmediate:
      // Immediate mode sends the single byte right away as a run of one.
      DelayedPixelsStart = i;
      DelayedPixelsCount = 1;
      PixelsDelayed = true;
      FlushPixels();
      return;
    case wmDelayed:
      if (!PixelsDelayed) {
        DelayedPixelsStart = i;
        DelayedPixelsCount = 1;
      } else if (i + 1 == DelayedPixelsStart && DelayedPixelsCount < kMaxRun) {
        --DelayedPixelsStart;
        ++DelayedPixelsCount;
      } else if (i == DelayedPixelsStart + DelayedPixelsCount && DelayedPixelsCount < kMaxRun) {
        ++DelayedPixelsCount;
      } else if (i < DelayedPixelsStart || i >= DelayedPixelsStart + DelayedPixelsCount) {
        FlushPixels();
        DelayedPixelsStart = i;
        DelayedPixelsCount = 1;
      }
      PixelsDelayed = true;
      return;
    case wmAccumulative:
      // Bit i % 8 of map byte i / 8 marks buffer byte i.
      if (i / 8 < ChangedMap.size()) ChangedMap[i / 8] = uint8_t(ChangedMap[i / 8] | (1u << (i & 7)));
      PixelsDelayed = true;
      return;
  }
}

void TLCDV2::SendRun(uint32_t start, uint32_t count) {
  const uint32_t address = kPixelBase + start;
  // Bytes are taken from the buffer at send time, so each run carries the latest pixels.
  const auto* data = reinterpret_cast<const char*>(Buffer->Data.data()) + start;
  if (count == 1) {
    Port->Write(Head(kOneByte, address) + data[0]);
  } else {
    // The count byte holds n - 2, so a full run of 257 sends 255.
    Port->Write(Head(kRun, address) + char(count - 2));
    Port->Write(std::string_view(data, count));
  }
}

void TLCDV2::FlushPixels() {
  if (!PixelsDelayed) return;
  if (WriteMode != wmAccumulative) {
    SendRun(DelayedPixelsStart, DelayedPixelsCount);
  } else {
    const uint32_t length = uint32_t(Buffer->Data.size());
    auto changed = [&](uint32_t i) {
      return i / 8 < ChangedMap.size() && (ChangedMap[i / 8] & (1u << (i & 7))) != 0;
    };
    bool open = false;
    uint32_t start = 0, count = 0;
    for (uint32_t i = 0; i < length; ++i) {
      if (open) {
        // Gaps of up to two unchanged bytes are resent rather than starting a new run.
        if ((changed(i) && count <= 256) || (changed(i + 1) && count < 256) || (changed(i + 2) && count < 255)) {
          ++count;
          // A run reaching 257 bytes is sent at once; the next byte starts a new run only if it
          // changed.
          if (count == kMaxRun) {
            SendRun(start, count);
            open = false;
          }
          continue;
        }
        SendRun(start, count);
        open = false;
      }
      if (changed(i)) {
        open = true;
        start = i;
        count = 1;
      }
    }
    if (open) SendRun(start, count);
    // The map is emptied only after every run has gone out.
    std::fill(ChangedMap.begin(), ChangedMap.end(), uint8_t{0});
  }
  PixelsDelayed = false;
}

}  // namespace pvpad
