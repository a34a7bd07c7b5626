/*
 * Emulates the encrypted pad generation on top of the basic commands. OnFeature dispatches feature
 * reports by command byte and answers through the pad context. OnWrite stores RAM writes into a
 * 4096-byte RAM. Command 54 appends that RAM to the buffer, command 56 fills the transfer RAM from
 * a data slot or a signature, and command 24 reads the transfer RAM back in chunks. SetValue,
 * SetData and GetData read and change the same state: mode timing, status bytes, firmware, keys
 * and data slots. Commands not handled here fall through to the basic generation.
 */
#include "EncryptedGeneration.h"

#include <algorithm>
#include <cstring>

#include "PadComApi.h"

namespace padcom {

namespace {

// Little-endian 16-bit store that drops higher bits, so 0x12345 stores 0x45, 0x23.
void EncryptedPut16(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Deterministic filler: byte i is seed + 7i mod 256, so seed 0x30 gives 0x30, 0x37, 0x3E.
std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 7);
  return data;
}

}  // namespace

TEncryptedGeneration::TEncryptedGeneration(const TVirtualModel& model) : m_model(model) {
  // The 20-byte firmware record is four little-endian 32-bit version parts followed by four
  // manufacturer bytes.
  m_firmware.assign(20, 0);
  Put32(m_firmware, 0, model.Firmware.Major);
  Put32(m_firmware, 4, model.Firmware.Minor);
  Put32(m_firmware, 8, model.Firmware.Patch);
  Put32(m_firmware, 12, model.Firmware.Revision);
  std::memcpy(m_firmware.data() + 16, model.Firmware.Manufacturer.data(), 4);
  // The pad's own data until a test gives other: AES key, signed hash,
  // public key, certificate, notary information.
  const std::size_t sizes[5] = {128, 256, 162, 700, 40};
  // Each slot gets seed 0x30 + id, so the five slots hold different bytes.
  for (std::size_t id = 0; id < 5; ++id) m_ramData[id] = Pattern(sizes[id], uint8_t(0x30 + id));
  // Status byte 5 mirrors the mode and starts at the pending mode 1.
  m_status[5] = m_pendingMode;
  m_status[9] = 1;  // battery good
}

bool TEncryptedGeneration::SetValue(uint32_t key, int64_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  switch (key) {
    // Capped at 600000 ms. A negative value cast to uint32_t becomes large and is clamped to the
    // cap as well.
    case PVV_VALUE_MODE_DELAY: m_modeDelay = std::min<uint32_t>(v, 600000); return true;
    // Capped at the 58-byte payload, because command 39 sends this as the answer's Length.
    case PVV_VALUE_STATUS_LENGTH: m_statusLength = std::min<uint32_t>(v, kPayload); return true;
    case PVV_VALUE_STATUS_WORD: m_statusWord = v; return true;
    case PVV_VALUE_USER_INPUT: m_userInput = uint8_t(v); return true;
    default: return TBasicGeneration::SetValue(key, value);
  }
}

bool TEncryptedGeneration::SetData(uint32_t key, const std::vector<uint8_t>& data) {
  if (key == PVV_DATA_FIRMWARE) {
    if (data.size() != 20) return false;
    m_firmware = data;
    return true;
  }
  if (key == PVV_DATA_STATUS) {
    // Only exactly 14 bytes are taken.
    if (data.size() != sizeof m_status) return false;
    std::memcpy(m_status, data.data(), sizeof m_status);
    return true;
  }
  if (key == PVV_DATA_DEVICE_KEY) return m_deviceKey.Set(data);
  // Keys PVV_DATA_RAM_ID to PVV_DATA_RAM_ID+4 address the five data slots that command 56 loads.
  if (key >= PVV_DATA_RAM_ID && key < PVV_DATA_RAM_ID + 5) {
    // The transfer RAM addresses 16 bits.
    if (data.size() > 0xFFFF) return false;
    m_ramData[key - PVV_DATA_RAM_ID] = data;
    return true;
  }
  return false;
}

bool TEncryptedGeneration::GetData(uint32_t key, std::vector<uint8_t>& data) const {
  switch (key) {
    case PVV_DATA_FIRMWARE: data = m_firmware; return true;
    case PVV_DATA_BUFFER: data = m_buffer; return true;
    case PVV_DATA_RAM: data = m_ram; return true;
    case PVV_DATA_ADMIN_KEY: data = m_adminKey; return true;
    case PVV_DATA_PRE_HASH: data = m_preHash; return true;
    case PVV_DATA_FINAL_HASH: data = m_finalHash; return true;
    case PVV_DATA_UNLOCK_KEY: data = m_unlockKey; return true;
    // These are the raw bytes: byte 5 holds the last requested mode, not the delayed one that
    // command 39 shows.
    case PVV_DATA_STATUS: data.assign(m_status, m_status + sizeof m_status); return true;
    default:
      if (key >= PVV_DATA_RAM_ID && key < PVV_DATA_RAM_ID + 5) {
        data = m_ramData[key - PVV_DATA_RAM_ID];
        return true;
      }
      return false;
  }
}

std::unique_ptr<TPenReports> TEncryptedGeneration::PenReports(const pvpad::virt::StrokeScript& script) {
  return std::make_unique<TPenReportSource>(script, m_model);
}

uint8_t TEncryptedGeneration::CurrentMode(TPadContext& pad) const {
  // Example: a mode set at 1000 ms with a 500 ms delay shows the previous mode until 1500. With
  // delay 0 the new mode shows at once.
  return pad.NowMs() >= m_modeAt ? m_pendingMode : m_previousMode;
}

void TEncryptedGeneration::ModeSet(TPadContext& pad, uint8_t param) {
  // The previous mode is whatever shows at this call, so a second set during a pending change
  // keeps the old, still-visible mode.
  m_previousMode = CurrentMode(pad);
  m_pendingMode = param;
  m_modeAt = pad.NowMs() + m_modeDelay;
  m_mode = param;
  m_status[5] = param;
  std::vector<uint8_t> answer(65, 0);
  answer[1] = 1;
  answer[2] = param;
  // The answer repeats the requested mode without waiting for the mode delay.
  pad.Answer(std::move(answer), DelayOf(1));
  // Playback runs only in modes 0 and 4; every other mode stops it.
  if (param == 0 || param == 4)
    pad.StartPlayback();
  else
    pad.StopPlayback();
}

void TEncryptedGeneration::Chunks(TPadContext& pad, uint8_t command, const std::vector<uint8_t>& data,
                                  std::size_t from, std::size_t limit) {
  std::size_t position = from;
  // Sends the range from `from` up to min(size, limit); a `from` at or past that end sends
  // nothing.
  const std::size_t end = std::min(data.size(), limit);
  while (position < end) {
    // Example: 130 bytes from 0 go out as chunks at 0, 58 and 116 of 58, 58 and 14 bytes.
    const std::size_t n = std::min(kPayload, end - position);
    std::vector<uint8_t> answer(65, 0);
    answer[1] = command;
    EncryptedPut16(answer, 3, uint32_t(position));
    EncryptedPut16(answer, 5, uint32_t(n));
    std::memcpy(answer.data() + 7, data.data() + position, n);
    pad.Answer(std::move(answer), DelayOf(command));
    position += n;
  }
}

void TEncryptedGeneration::OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) {
  // Only endpoint 0 carries commands; reports on other endpoints get no answer.
  if (endPoint != 0) return;
  const uint8_t command = report[1];
  const uint8_t param = report[2];
  std::vector<uint8_t> answer(65, 0);
  answer[1] = command;
  // reply moves answer out, so each case fills the answer first and calls reply at most once.
  auto reply = [&] { pad.Answer(std::move(answer), DelayOf(command)); };
  switch (command) {
    case 17:
      std::memcpy(answer.data() + 5, m_firmware.data(), 20);
      reply();
      return;
    case 18: {
      const uint32_t w = m_model.RasterWidth, h = m_model.RasterHeight;
      // The Payload layout puts width, height and bitmap byte count at 7, 9 and 11. The count
      // rounds up: 320x160 gives 6400.
      if (m_model.BitmapParam == TBitmapParamLayout::Payload) {
        EncryptedPut16(answer, 7, w);
        EncryptedPut16(answer, 9, h);
        EncryptedPut16(answer, 11, (w * h + 7) / 8);
      } else {
        EncryptedPut16(answer, 3, w);
        EncryptedPut16(answer, 5, h);
      }
      reply();
      return;
    }
    case 19: {
      const TInkRaster raster = pad.Raster();
      std::vector<uint8_t> stream(raster.StreamLength());
      for (uint32_t p = 0; p < stream.size(); ++p) stream[p] = raster.StreamByte(p);
      Chunks(pad, 19, stream, 0, stream.size());
      reply();  // Length 0: the end
      return;
    }
    case 20:
    case 21: {
      // Length comes from bytes 5-6 and is capped at 58.
      const std::size_t n = std::min<std::size_t>(Get16(report, 5), kPayload);
      (command == 20 ? m_preHash : m_finalHash).assign(report.begin() + 7, report.begin() + 7 + std::ptrdiff_t(n));
      reply();
      return;
    }
    case 22: {
      const std::size_t n = std::min<std::size_t>(Get16(report, 5), kPayload);
      m_adminKey.assign(report.begin() + 7, report.begin() + 7 + std::ptrdiff_t(n));
      return;
    }
    case 24: {
      // The start address is little-endian in bytes 2-3; 0x10, 0x01 gives 272.
      const std::size_t from = std::size_t(report[2]) | (std::size_t(report[3]) << 8);
      uint32_t stall = 0;
      // A stall handed out by the pad context limits the read to that many bytes from the start
      // and withholds the closing Length-0 answer.
      if (pad.TakeStall(stall)) {
        Chunks(pad, 24, m_transferRam, from, from + stall);
        return;  // no end: the read stalls
      }
      // Otherwise every byte from the start goes out, followed by the empty end answer.
      Chunks(pad, 24, m_transferRam, from, m_transferRam.size());
      reply();
      return;
    }
    case 36:
      m_transferRam.clear();
      reply();
      return;
    case 39: {
      uint8_t status[14];
      std::memcpy(status, m_status, sizeof status);
      // Byte 5 shows the mode in effect now, which lags a mode set by the mode delay.
      status[5] = CurrentMode(pad);
      std::memcpy(answer.data() + 7, status, sizeof status);
      // With length 4 the status word overwrites bytes 7-10; Length tells the host how many bytes
      // count.
      if (m_statusLength == 4) Put32(answer, 7, m_statusWord);
      EncryptedPut16(answer, 5, m_statusLength);
      reply();
      return;
    }
    case 40: {
      const std::size_t n = std::min<std::size_t>(Get16(report, 5), kPayload);
      m_unlockKey.assign(report.begin() + 7, report.begin() + 7 + std::ptrdiff_t(n));
      reply();
      return;
    }
    case 54: {
      const uint32_t total = uint32_t(report[3]) | (uint32_t(report[4]) << 8) | (uint32_t(report[5]) << 16) |
                             (uint32_t(report[6]) << 24);
      // Only the shortfall is appended, at most 4096 bytes and always from RAM address 0. A
      // 5000-byte total with an empty buffer adds 4096 on the first 54 and 904 on the second.
      if (total > m_buffer.size()) {
        const std::size_t n = std::min<std::size_t>(kRamSize, total - m_buffer.size());
        m_buffer.insert(m_buffer.end(), m_ram.begin(), m_ram.begin() + std::ptrdiff_t(n));
      }
      reply();
      return;
    }
    case 56: {
      std::vector<uint8_t> signature;
      // Id 1 yields the signature over the final hash when signing succeeds; if signing fails it
      // falls back to slot 1. Any other id below 5 loads its slot, and a larger id leaves the
      // transfer RAM as it was.
      if (param == 1 && m_deviceKey.Sign(m_finalHash, signature))
        m_transferRam = std::move(signature);
      else if (param < m_ramData.size())
        m_transferRam = m_ramData[param];
      reply();
      return;
    }
    case 57:
      answer[3] = m_userInput;
      reply();
      return;
    case 14:
      m_status[9] = param;  // the battery state the status shows
      Basic(pad, report);
      return;
    case 101: reply(); return;  // the rectangle is confirmed, not drawn
    case 120:
      // Brightness is kept in status byte 11.
      m_status[11] = param;
      reply();
      return;
    case 211: reply(); return;
    // Every other command goes to the basic generation, as 14 does after its battery byte is
    // recorded.
    default: Basic(pad, report); return;
  }
}

bool TEncryptedGeneration::OnWrite(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& data) {
  // A report shorter than the 7-byte header, or carrying another command, is taken and dropped;
  // true means the write was accepted.
  if (data.size() < 7 || data[1] != 25) return true;  // not a RAM write: taken and ignored
  // The display interface takes no RAM writes.
  std::string name = pad.InterfaceName(endPoint);
  // Lowercasing makes the match case-insensitive, so "Interface 2" and "INTERFACE 2" are both
  // refused.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (name == "interface 2") return false;
  const std::size_t address = Get16(data, 3);
  // Size is the smallest of the stated size, 58, and the bytes actually present after the header.
  const std::size_t size = std::min<std::size_t>({Get16(data, 5), kPayload, data.size() - 7});
  if (address >= kRamSize) return true;
  // Writes are cut at 4096: 58 bytes at address 4080 store 16.
  const std::size_t n = std::min(size, kRamSize - address);
  std::memcpy(m_ram.data() + address, data.data() + 7, n);
  return true;
}

}  // namespace padcom
