#pragma once
// Plays a stroke script as pen reports on a thread of its own. The
// encrypted pads' report 03 (TPenReportSource): one report every 4 ms with
// two points 2 ms apart, each point the script's latest move at its sample
// time (zero while the pen is up), strokes numbered from 1 at each pen down,
// the ink painted into the raster and a fragment of it in every report.
// After the script, empty reports follow until a number of raster cycles
// (PVV_VALUE_IDLE_CYCLES, 2 by default) have begun since the last ink, so a
// decoder sees all of it and the driver finds the raster complete. With a
// data key, bytes 2-17 of a report with pen data go out AES-ECB encrypted
// (one block); the empty reports and the raster fragment stay plain.
//   0 id 3 | 1 counter | 2-9, 10-17 stroke, x, y, pressure (16-bit each)
//   18-19 fragment address | 20 fragment length | 21-63 fragment
// Other generations give their own TPenReports.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "InkRaster.h"
#include "InputChannel.h"
#include "VirtualPadModels.h"
#include "script/StrokeScript.h"

namespace padcom {

// The pen of a script at a time: the latest move while the pen is down,
// all zero while it is up; strokes count from 1 at each pen down. Normal
// units scale onto the model's pen area and pressure range, device units
// are clamped to them. Times are asked in order.
class TScriptPen {
 public:
  struct TPoint {
    uint16_t Stroke = 0, X = 0, Y = 0, Pressure = 0;
  };
  TScriptPen(const pvpad::virt::StrokeScript& script, const TVirtualModel& model) : m_script(script), m_model(model) {}
  TPoint At(uint32_t timeMs);
  uint32_t DurationMs() const { return m_script.DurationMs(); }
  // True once for each `hold` of the script at or before timeMs.
  bool TakeHold(uint32_t timeMs);

 private:
  const pvpad::virt::StrokeScript m_script;
  const TVirtualModel m_model;
  std::size_t m_event = 0, m_holdEvent = 0;
  bool m_down = false, m_moved = false;
  bool m_unreported = false;  // the latest move has not been sampled yet
  uint16_t m_stroke = 0;
  TPoint m_latest;
};

// What a player plays, one report at a time.
class TPenReports {
 public:
  static constexpr std::size_t kMaxReportSize = 64;
  static constexpr uint32_t kReportMs = 4;  // one report every 4 ms, its points 2 ms apart
  virtual ~TPenReports() = default;
  // Writes the next report (at most kMaxReportSize bytes) and gives its
  // length; 0 after the end.
  virtual std::size_t Next(TInkRaster& raster, uint8_t* report) = 0;
  // Cycle starts after the last ink before the reports end (where the kind has cycles).
  virtual void SetIdleCycles(uint32_t) {}
  // The last report's fragment was the first to carry some new ink.
  virtual bool CarriedNewInk() const { return false; }
  // True once when the next report reaches a hold of the script: the player
  // waits for a release before it makes that report.
  virtual bool TakeHold() { return false; }
};

class TPenReportSource final : public TPenReports {
 public:
  static constexpr std::size_t kReportSize = 64;
  // dataKey: none, or the 16, 24 or 32 bytes the samples are encrypted with.
  TPenReportSource(const pvpad::virt::StrokeScript& script, const TVirtualModel& model,
                   std::vector<uint8_t> dataKey = {});
  static constexpr uint32_t kDefaultIdleCycles = 2;
  // The next report, painting its points into the raster; 0 after the
  // script's end once the idle cycles have begun since the last ink.
  std::size_t Next(TInkRaster& raster, uint8_t* report) override;
  void SetIdleCycles(uint32_t cycles) override { m_idleCycles = cycles; }
  bool CarriedNewInk() const override { return m_carriedNewInk; }
  bool TakeHold() override { return m_pen.TakeHold(m_report * kReportMs + 2); }

 private:
  using TPoint = TScriptPen::TPoint;
  void Paint(TInkRaster& raster, const TPoint& point);

  TScriptPen m_pen;
  const TVirtualModel m_model;
  const std::vector<uint8_t> m_dataKey;
  uint32_t m_report = 0;
  bool m_havePrevious = false;
  int m_prevX = 0, m_prevY = 0;
  uint16_t m_prevStroke = 0;
  uint32_t m_cursor = 0;
  uint32_t m_idleCycles = kDefaultIdleCycles;
  uint32_t m_cycleStartsSinceInk = 0;
  bool m_carriedNewInk = false;
  std::vector<uint8_t> m_sentStream;  // the stream bytes as the fragments last carried them
};

class TPenPlayer {
 public:
  // The playing thread's name (15 characters at most).
  static constexpr const char* kThreadName = "pvpad-pen-play";

  explicit TPenPlayer(const TVirtualModel& model) : m_raster(model.RasterWidth, model.RasterHeight) {}
  ~TPenPlayer() { Stop(); }
  TPenPlayer(const TPenPlayer&) = delete;
  TPenPlayer& operator=(const TPenPlayer&) = delete;

  // Stops what plays and starts the reports on the channel; speed 0 as fast
  // as the channel takes them (waiting, never dropping), else one report
  // every `reportMs` (the reports' own times stay kReportMs apart).
  void Start(std::unique_ptr<TPenReports> source, TInputChannel& channel, uint32_t speed,
             uint32_t reportMs = TPenReports::kReportMs);
  void Stop();
  bool WaitIdle(uint32_t timeoutMs);
  // Hold points: the player stops before the report at a script's `hold`
  // (and before report `n` of each play, SetHoldAt, 0 none) until as many
  // releases as holds reached have come; a release may come early. Counts
  // run over the pad's life; a stop ends the wait, and that hold counts as released.
  void SetHoldAt(uint32_t report);
  void Release(uint32_t count);
  // The pad has reached `count` holds (held there or released since).
  bool WaitHolds(uint32_t count, uint32_t timeoutMs);
  // A hold the calling thread reaches outside the play (a held command):
  // counted and released as the play's; only Close ends it otherwise.
  void HoldCaller();
  // The pad is removed: no hold waits any more, none is reached after.
  void Close();
  void ClearRaster();
  TInkRaster RasterCopy() const;
  uint32_t ReportsSent() const { return m_sent; }
  // The delivery times of the reports that first carried new ink, and of
  // every report, this play's.
  std::vector<uint64_t> InkTimes() const;
  std::vector<uint64_t> ReportTimes() const;

 private:
  void Run(TPenReports& source, TInputChannel& channel, uint32_t speed, uint32_t reportMs);
  // Waits at a hold point; false when the player stops meanwhile.
  bool Hold();

  mutable std::mutex m_mutex;  // raster, playing, holds
  std::condition_variable m_idle;
  std::condition_variable m_holdChanged;
  uint32_t m_holdAt = 0, m_holdsReached = 0, m_releases = 0;
  TInkRaster m_raster;
  bool m_playing = false;
  bool m_closed = false;  // under m_mutex
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_sent{0};
  struct TInkTimes {
    std::mutex Mutex;
    std::vector<uint64_t> Micros, AllMicros;
  };
  // Shared with the channel's stamp, which may outlive a play.
  std::shared_ptr<TInkTimes> m_inkTimes = std::make_shared<TInkTimes>();
  std::thread m_thread;
};

}  // namespace padcom
