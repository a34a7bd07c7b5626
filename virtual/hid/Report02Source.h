#pragma once
// The first generation's pen report 02 from a stroke script: one report
// every 4 ms while the script lasts, its two points at t and t + 2 ms (the
// script's pen, TScriptPen), 16-bit fields low byte first:
//   0 ID: 1 plain, 2 with bytes 2-17 AES-ECB under the pad's key (libcrypto)
//   1 counter (wraps at 256) | 2 line, 4 x, 6 y, 8 pressure of the first point
//   10-17 the second point | 18-19 the marker 0xA5F0
// A pen-up point is all zero: pressure 0 is how the pad says "pen up".
#include <cstdint>
#include <vector>

#include "PenPlayer.h"

namespace padcom {

class TReport02Source final : public TPenReports {
 public:
  static constexpr std::size_t kReportSize = 20;
  static constexpr uint16_t kMarker = 0xA5F0;
  // An empty key gives plain reports; else the key has 16, 24 or 32 bytes.
  TReport02Source(const pvpad::virt::StrokeScript& script, const TVirtualModel& model, std::vector<uint8_t> key);
  std::size_t Next(TInkRaster& raster, uint8_t* report) override;
  bool TakeHold() override { return m_pen.TakeHold(m_report * kReportMs + 2); }

  // AES-ECB encryption of one 16-byte block in place; false for a key AES does not take.
  static bool EncryptBlock(const std::vector<uint8_t>& key, uint8_t* block);

 private:
  TScriptPen m_pen;
  const std::vector<uint8_t> m_key;
  uint32_t m_report = 0;
};

}  // namespace padcom
