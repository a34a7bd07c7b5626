/*
 * Adds the colour-display commands on top of the encrypted generation, which gets every command
 * not handled here. Most answers go through Refusable, whose byte 2 is 0 for success and 1 for
 * refusal. Files stored with SetFile are opened by 58 and copied piecewise by 62 into the transfer
 * RAM. Bytes gathered in the buffer by 54 are decoded by 100 into named bitmaps that
 * GetNamedBitmap returns. SetValue and GetData expose the status fields, the free RAM figure, the
 * page text and the display buttons, and pass any other key to the dialog engine, then to the
 * base.
 */
#include "ColourGeneration.h"

#include <algorithm>
#include <cstring>

#include "PadComApi.h"

namespace padcom {

namespace {

// Little-endian: bytes 01 02 03 04 give 0x04030201.
uint32_t ColourGet32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
void ColourPut32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr uint16_t kPadRunMark = 0xCAFE;

}  // namespace

// The header is word 0, the mode (1 or 2, whose header is 10 bytes instead of 8), then width,
// height and a word at byte 6 that must be 16. Each later word is one code, unless it is
// kPadRunMark, whose next two words are count and code. E.g. a 2x2 image from 0x0001, mark, 3,
// 0x00FF gives 1, 255, 255, 255.
bool DecodePadImage(const std::vector<uint8_t>& stream, uint32_t& width, uint32_t& height,
                    std::vector<uint16_t>& codes) {
  const auto word = [&](std::size_t at) { return uint16_t(stream[at] | (stream[at + 1] << 8)); };
  if (stream.size() < 8) return false;
  const uint16_t mode = word(0);
  const std::size_t items = mode == 2 ? 10 : 8;
  if ((mode != 1 && mode != 2) || stream.size() < items || word(6) != 16) return false;
  width = word(2);
  height = word(4);
  const std::size_t total = std::size_t(width) * height;
  codes.clear();
  codes.reserve(total);
  // Stops once width*height codes are read, so trailing bytes are ignored. A width or height of 0
  // succeeds with no codes.
  for (std::size_t at = items; at + 1 < stream.size() && codes.size() < total;) {
    const uint16_t w = word(at);
    if (w != kPadRunMark) {
      codes.push_back(w);
      at += 2;
      continue;
    }
    // A run needs all six bytes of mark, count and code.
    if (at + 5 >= stream.size()) return false;
    const uint16_t count = word(at + 2), code = word(at + 4);
    // A zero count or a run past the image's size makes the whole stream broken.
    if (count == 0 || codes.size() + count > total) return false;
    codes.insert(codes.end(), count, code);
    at += 6;
  }
  return codes.size() == total;
}

// Reads at most kNameLength bytes, stopping at a zero byte or the report's end.
std::string TColourGeneration::NameAt(const std::vector<uint8_t>& report, std::size_t at) {
  std::string name;
  for (std::size_t i = at; i < at + kNameLength && i < report.size() && report[i] != 0; ++i)
    name += char(report[i]);
  return name;
}

void TColourGeneration::Refusable(TPadContext& pad, uint8_t command, bool ok, std::vector<uint8_t> answer) {
  answer[1] = command;
  answer[2] = ok ? 0 : 1;
  pad.Answer(std::move(answer), DelayOf(command));
}

void TColourGeneration::ModeSet(TPadContext& pad, uint8_t param) {
  TEncryptedGeneration::ModeSet(pad, param);
  // Mode 6 also starts playback after the base has handled the mode.
  if (param == 6) pad.StartPlayback();
}

void TColourGeneration::OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) {
  if (endPoint != 0) return;
  const uint8_t command = report[1];
  std::vector<uint8_t> answer(65, 0);
  switch (command) {
    case 39:
      // The status fields are set before the base handles 39, and the button event is cleared only
      // after it, so one status read reports a press once.
      m_status[6] = m_rotated;
      m_status[12] = m_openState;
      m_status[8] = m_button;
      m_status[13] = m_dialog.ScriptState(pad.NowMs());
      TEncryptedGeneration::OnFeature(pad, endPoint, report);
      m_button = 0;
      return;
    case 54: {
      // The buffer held the whole of the last stream: this one starts anew.
      if (m_buffer.size() >= m_streamSize) m_buffer.clear();
      m_streamSize = ColourGet32(report, 3);
      TEncryptedGeneration::OnFeature(pad, endPoint, report);
      return;
    }
    case 58: {
      const auto found = m_files.find(NameAt(report, 2));
      // Only read access ('r' in byte 22) opens a file, and a refusal also closes any file that
      // was open.
      const bool ok = found != m_files.end() && report[22] == 'r';
      m_open = ok ? &found->second : nullptr;
      m_openPosition = 0;
      m_openEnd = ok ? found->second.Bytes.size() : 0;
      // The PVV_FILE_SHORT fault hides the file's last byte from reads.
      if (ok && m_openEnd > 0 && pad.TakeFault(PVV_FILE_SHORT)) --m_openEnd;
      Refusable(pad, command, ok, std::move(answer));
      return;
    }
    case 59:
      m_open = nullptr;
      Refusable(pad, command, true, std::move(answer));
      return;
    case 62: {
      const std::size_t count = ColourGet32(report, 2);
      if (m_open == nullptr) {
        Refusable(pad, command, false, std::move(answer));
        return;
      }
      // E.g. a 100-byte file read up to 90 with a count of 64 copies 10 bytes.
      const std::size_t n = std::min({count, m_openEnd - m_openPosition, kRamSize});
      if (n == 0 && !m_fileNoEnd) {
        Refusable(pad, command, false, std::move(answer));
        return;
      }
      // At the end with m_fileNoEnd set, the RAM is zero-filled instead and the position stays
      // put.
      if (n == 0) {
        m_transferRam.assign(std::min(count, kRamSize), 0);
      } else {
        const auto from = m_open->Bytes.begin() + std::ptrdiff_t(m_openPosition);
        m_transferRam.assign(from, from + std::ptrdiff_t(n));
        m_openPosition += n;
      }
      Refusable(pad, command, true, std::move(answer));
      return;
    }
    case 64: {
      const auto found = m_files.find(NameAt(report, 2));
      const bool ok = found != m_files.end();
      if (ok) {
        // Size goes into bytes 3 to 6 and id into bytes 7 to 10; a missing file leaves both zero.
        ColourPut32(answer, 3, uint32_t(found->second.Bytes.size()));
        ColourPut32(answer, 7, found->second.Id);
      }
      Refusable(pad, command, ok, std::move(answer));
      return;
    }
    case 70:
      m_pageText = NameAt(report, 2);
      Refusable(pad, command, true, std::move(answer));
      return;
    case 80:
      ColourPut32(answer, 3, m_freeRam);
      Refusable(pad, command, true, std::move(answer));
      return;
    case 100: {
      // The size in bytes 6 to 9 is clamped to what the buffer holds. The name is in bytes 10 to
      // 29, and a bitmap of the same name is replaced.
      const std::size_t size = std::min<std::size_t>(ColourGet32(report, 6), m_buffer.size());
      TNamedBitmap bitmap;
      const std::vector<uint8_t> stream(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(size));
      const bool ok = DecodePadImage(stream, bitmap.Width, bitmap.Height, bitmap.Codes);
      if (ok) m_bitmaps[NameAt(report, 10)] = std::move(bitmap);
      Refusable(pad, command, ok, std::move(answer));
      return;
    }
    case 212: {
      const uint8_t code = report[2];
      const bool ok = code >= 200 && code <= 203;
      // Codes 200 to 203 map to slots 0 to 3, and any non-zero byte 3 is stored as 1.
      if (ok) m_buttons[code - 200] = report[3] ? 1 : 0;
      Refusable(pad, command, ok, std::move(answer));
      return;
    }
    case 220: OnDialogCommand(pad, report); return;
    default: TEncryptedGeneration::OnFeature(pad, endPoint, report); return;
  }
}

bool TColourGeneration::SetValue(uint32_t key, int64_t value) {
  // The value is cut to 32 bits, and the byte fields keep only its low 8 bits.
  const auto v = static_cast<uint32_t>(value);
  switch (key) {
    case PVV_VALUE_FREE_RAM: m_freeRam = v; return true;
    case PVV_VALUE_ROTATED: m_rotated = uint8_t(v); return true;
    case PVV_VALUE_OPEN_STATE: m_openState = uint8_t(v); return true;
    case PVV_VALUE_BUTTON: m_button = uint8_t(v); return true;
    case PVV_VALUE_FILE_NO_END: m_fileNoEnd = v != 0; return true;
    default: return m_dialog.SetValue(key, value) || TEncryptedGeneration::SetValue(key, value);
  }
}

bool TColourGeneration::GetData(uint32_t key, std::vector<uint8_t>& data) const {
  switch (key) {
    case PVV_DATA_PAGE_TEXT: data.assign(m_pageText.begin(), m_pageText.end()); return true;
    case PVV_DATA_BUTTONS: data.assign(m_buttons.begin(), m_buttons.end()); return true;
    default: return m_dialog.GetData(key, data) || TEncryptedGeneration::GetData(key, data);
  }
}

bool TColourGeneration::SetFile(const std::string& name, uint32_t id, const std::vector<uint8_t>& data) {
  // Names of 1 to 20 characters only, the most that NameAt can read back.
  if (name.empty() || name.size() > kNameLength) return false;
  // A file being read stays as it was opened.
  if (m_open != nullptr && m_files.count(name) && m_open == &m_files[name]) m_open = nullptr;
  m_files[name] = TPadFile{id, data};
  return true;
}

bool TColourGeneration::GetNamedBitmap(const std::string& name, uint32_t& width, uint32_t& height,
                                       std::vector<uint16_t>& codes) const {
  const auto found = m_bitmaps.find(name);
  if (found == m_bitmaps.end()) return false;
  width = found->second.Width;
  height = found->second.Height;
  // The codes are copied out, so later commands do not change the caller's vector.
  codes = found->second.Codes;
  return true;
}

}  // namespace padcom
