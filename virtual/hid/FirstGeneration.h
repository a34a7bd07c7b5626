#pragma once
// The first generation (kind 6): its feature reports are 41 bytes long and
// carry the marker 0xA5F0 in bytes 39-40. A command of another length or
// without the marker is ignored (the core records it all the same). Its
// answers take that layout too: Length in bytes 5-6, payload from byte 7,
// the marker in bytes 39-40 (the 65 bytes a host reads end in zeros).
//   1 mode (answer repeats the parameter): 0 sign plays the script as
//     report 02 (Report02Source.h), any other mode stops it; it ends a wait
//   6 key write, Length 16/24/32, the key from byte 7: after a press the key
//     is the pad's and the answer 6/2 follows (nothing before)
//   7 sync: answer 7/0; after a press 7/1 with Length and the pad's key
//     (Length 0 for a pad without key); it stops the playback
//   11 clock write (answer 11)   12 clock read (Length 7)   16 serial (Length 9)
//   10 display bitmap (DisplayFrame.h)
//   2, 3, 4, 13, 14, 252 as every pad (252 also ends a wait)
// A press (PVV_VALUE_PRESS, any button) serves the command that waits for
// one; while one waits, the pad's script presses too: its first button going
// down, that many ms after the command.
#include <chrono>
#include <cstdint>
#include <vector>

#include "BasicGeneration.h"
#include "DisplayFrame.h"
#include "VirtualPadModels.h"

namespace padcom {

class TFirstGeneration : public TBasicGeneration {
 public:
  static constexpr std::size_t kReportSize = 41;
  static constexpr std::size_t kMarkerOffset = 39;
  static constexpr uint16_t kMarker = 0xA5F0;

  // The key: none (plain reports) or 16, 24 or 32 bytes.
  TFirstGeneration(const TVirtualModel& model, std::vector<uint8_t> key);

  bool Takes(const uint8_t* data, std::size_t length) const override;
  void OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) override;
  bool SetData(uint32_t key, const std::vector<uint8_t>& data) override;
  bool GetData(uint32_t key, std::vector<uint8_t>& data) const override;
  void OnButton(TPadContext& pad, int button) override;
  std::unique_ptr<TPenReports> PenReports(const pvpad::virt::StrokeScript& script) override;

  static bool KeySizeFits(std::size_t size) { return size == 0 || size == 16 || size == 24 || size == 32; }

 protected:
  void ModeSet(TPadContext& pad, uint8_t param) override;
  void Reply(TPadContext& pad, std::vector<uint8_t> answer, uint32_t extraDelayMs = 0) override;

 private:
  using TClock = std::chrono::steady_clock;
  enum class TWait : uint8_t { None, KeyWrite, KeyRead };
  void Wait(TPadContext& pad, TWait what);
  void Press(TPadContext& pad, uint32_t afterMs);
  // The pad's key now: a key written with a later (scripted) press counts from then on.
  const std::vector<uint8_t>& Key() const;

  const TVirtualModel m_model;
  std::vector<uint8_t> m_key;
  std::vector<uint8_t> m_offered;  // the key of the waiting write
  std::vector<uint8_t> m_nextKey;
  TClock::time_point m_nextKeyFrom;
  bool m_keyPending = false;
  TWait m_wait = TWait::None;
  TDisplayFrame m_display;
};

}  // namespace padcom
