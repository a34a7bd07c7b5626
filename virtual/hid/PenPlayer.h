#pragma once
// Plays a stroke script as the encrypted pads' pen reports 03: one report
// every 4 ms with two points 2 ms apart, each point the script's latest move
// at its sample time (zero while the pen is up), strokes numbered from 1 at
// each pen down, the ink painted into the raster and a fragment of it in
// every report. After the script, empty reports follow until the raster
// went out whole since the last ink, so a decoder sees all of it.
//   0 id 3 | 1 counter | 2-9, 10-17 stroke, x, y, pressure (16-bit each)
//   18-19 fragment address | 20 fragment length | 21-63 fragment
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "InkRaster.h"
#include "InputChannel.h"
#include "VirtualPadModels.h"
#include "script/StrokeScript.h"

namespace padcom {

class TPenReportSource {
 public:
  static constexpr std::size_t kReportSize = 64;
  static constexpr uint32_t kReportMs = 4;
  TPenReportSource(const pvpad::virt::StrokeScript& script, const TVirtualModel& model);
  // The next report, painting its points into the raster; false after the
  // script's end once the raster went out whole since the last ink.
  bool Next(TInkRaster& raster, uint8_t* report);

 private:
  struct TPoint {
    uint16_t Stroke = 0, X = 0, Y = 0, Pressure = 0;
  };
  TPoint Sample(uint32_t timeMs);
  void Paint(TInkRaster& raster, const TPoint& point);

  const pvpad::virt::StrokeScript m_script;
  const TVirtualModel m_model;
  std::size_t m_event = 0;
  uint32_t m_report = 0;
  bool m_down = false, m_moved = false;
  uint16_t m_stroke = 0;
  TPoint m_latest;
  bool m_havePrevious = false;
  int m_prevX = 0, m_prevY = 0;
  uint16_t m_prevStroke = 0;
  uint32_t m_cursor = 0;
  uint32_t m_streamedSinceInk = 0;
};

class TPenPlayer {
 public:
  // The playing thread's name (15 characters at most).
  static constexpr const char* kThreadName = "pvpad-pen-play";

  explicit TPenPlayer(const TVirtualModel& model) : m_model(model), m_raster(model.RasterWidth, model.RasterHeight) {}
  ~TPenPlayer() { Stop(); }
  TPenPlayer(const TPenPlayer&) = delete;
  TPenPlayer& operator=(const TPenPlayer&) = delete;

  // Stops what plays and starts the script on the channel; speed 0 as fast
  // as the channel takes reports (waiting, never dropping), else real time.
  void Start(const pvpad::virt::StrokeScript& script, TInputChannel& channel, uint32_t speed);
  void Stop();
  bool WaitIdle(uint32_t timeoutMs);
  void ClearRaster();
  TInkRaster RasterCopy() const;
  uint32_t ReportsSent() const { return m_sent; }

 private:
  void Run(TPenReportSource source, TInputChannel& channel, uint32_t speed);

  const TVirtualModel m_model;
  mutable std::mutex m_mutex;  // raster, playing
  std::condition_variable m_idle;
  TInkRaster m_raster;
  bool m_playing = false;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_sent{0};
  std::thread m_thread;
};

}  // namespace padcom
