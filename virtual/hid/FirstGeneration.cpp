/*
 * Emulates the first-generation pad. Only 41-byte reports marked 0xA5F0 are taken, and every
 * answer is reshaped to that layout before the basic reply sends it. Key write and key read park
 * in a wait that a press ends, whether a button or the script's press time. For a write, the press
 * schedules the offered key to take effect after the press delay. Key() resolves which key counts
 * now, and the pen reports are built with it.
 */
#include "FirstGeneration.h"

#include <algorithm>
#include <utility>

#include "PadComApi.h"
#include "Report02Source.h"

namespace padcom {

namespace {

void FirstPut16(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A blank 65-byte answer carrying command and parameter in bytes 1-2.
std::vector<uint8_t> Answer(uint8_t command, uint8_t param) {
  std::vector<uint8_t> answer(65, 0);
  answer[1] = command;
  answer[2] = param;
  return answer;
}

}  // namespace

TFirstGeneration::TFirstGeneration(const TVirtualModel& model, std::vector<uint8_t> key)
    : m_model(model), m_key(std::move(key)) {}

bool TFirstGeneration::Takes(const uint8_t* data, std::size_t length) const {
  return length == kReportSize && data[kMarkerOffset] == uint8_t(kMarker) &&
         data[kMarkerOffset + 1] == uint8_t(kMarker >> 8);
}

const std::vector<uint8_t>& TFirstGeneration::Key() const {
  // A pending key counts only once its time has come; until then the old key stays.
  return m_keyPending && TClock::now() >= m_nextKeyFrom ? m_nextKey : m_key;
}

void TFirstGeneration::Reply(TPadContext& pad, std::vector<uint8_t> answer, uint32_t extraDelayMs) {
  // Clock read and serial answers get their fixed Lengths, 7 and 9.
  if (answer[1] == 12) FirstPut16(answer, 5, 7);
  if (answer[1] == 16) FirstPut16(answer, 5, 9);
  // Bytes from 41 on are zeroed, then the marker goes into 39-40 and overwrites any payload there.
  std::fill(answer.begin() + kReportSize, answer.end(), uint8_t{0});
  FirstPut16(answer, kMarkerOffset, kMarker);
  TBasicGeneration::Reply(pad, std::move(answer), extraDelayMs);
}

void TFirstGeneration::ModeSet(TPadContext& pad, uint8_t param) {
  // A mode set cancels any waiting key command.
  m_wait = TWait::None;
  TBasicGeneration::ModeSet(pad, param);
  if (param == 0)
    pad.StartPlayback();
  else
    pad.StopPlayback();
}

void TFirstGeneration::Wait(TPadContext& pad, TWait what) {
  m_wait = what;
  uint32_t afterMs = 0;
  // When the script presses, the press is served now, and its delay is passed on as afterMs.
  if (pad.ScriptPressMs(afterMs)) Press(pad, afterMs);
}

void TFirstGeneration::Press(TPadContext& pad, uint32_t afterMs) {
  // Clearing the wait first means a press with nothing waiting does nothing.
  const TWait waited = std::exchange(m_wait, TWait::None);
  if (waited == TWait::KeyWrite) {
    // A still-pending key is settled first. It becomes the key if its time has passed; otherwise
    // Key() returns the old key and the pending one is dropped.
    if (m_keyPending) m_key = Key();
    m_nextKey = std::move(m_offered);
    m_nextKeyFrom = TClock::now() + std::chrono::milliseconds(afterMs);
    m_keyPending = true;
    Reply(pad, Answer(6, 2), afterMs);
  } else if (waited == TWait::KeyRead) {
    std::vector<uint8_t> answer = Answer(7, 1);
    // The key the pad holds when the press comes.
    const bool later = m_keyPending && TClock::now() + std::chrono::milliseconds(afterMs) >= m_nextKeyFrom;
    const std::vector<uint8_t>& key = later ? m_nextKey : m_key;
    FirstPut16(answer, 5, uint32_t(key.size()));
    std::copy(key.begin(), key.end(), answer.begin() + 7);
    Reply(pad, std::move(answer), afterMs);
  }
}

void TFirstGeneration::OnButton(TPadContext& pad, int) { Press(pad, 0); }

void TFirstGeneration::OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) {
  if (endPoint != 0) return;
  switch (report[1]) {
    case 6: {
      const std::size_t length = std::size_t(report[5]) | (std::size_t(report[6]) << 8);
      // Length is little-endian in bytes 5-6. Length 0 passes KeySizeFits but is refused here.
      if (length == 0 || !KeySizeFits(length)) return;  // not a key AES takes: ignored
      m_offered.assign(report.begin() + 7, report.begin() + 7 + std::ptrdiff_t(length));
      Wait(pad, TWait::KeyWrite);
      return;
    }
    case 7:
      pad.StopPlayback();
      // The 7/0 answer goes out before the wait, so a scripted press's 7/1 follows it.
      Reply(pad, Answer(7, 0));
      Wait(pad, TWait::KeyRead);
      return;
    case 252:
      m_wait = TWait::None;
      Basic(pad, report);
      return;
    default: Basic(pad, report); return;
  }
}

bool TFirstGeneration::SetData(uint32_t key, const std::vector<uint8_t>& data) {
  // A set key replaces the key at once and discards any pending one; only sizes 0, 16, 24 and 32
  // pass.
  if (key != PVV_DATA_AES_KEY || !KeySizeFits(data.size())) return false;
  m_key = data;
  m_keyPending = false;
  return true;
}

bool TFirstGeneration::GetData(uint32_t key, std::vector<uint8_t>& data) const {
  if (key != PVV_DATA_AES_KEY) return false;
  data = Key();
  return true;
}

std::unique_ptr<TPenReports> TFirstGeneration::PenReports(const pvpad::virt::StrokeScript& script) {
  return std::make_unique<TReport02Source>(script, m_model, Key());
}

}  // namespace padcom
