/*
 * Turns a parsed stroke script into timed pen reports and plays them on a thread of their own.
 * TScriptPen walks the script's events forward as sample times rise. TPenReportSource packs two
 * samples per report, paints them into the player's ink raster and attaches a fragment of the
 * raster's stream. TPenPlayer's thread pulls reports from any TPenReports, paces them, pauses at
 * hold points and pushes them into the input channel. The raster, the hold counters and the
 * playing flag sit under the player's mutex, which Run takes around each Next, so RasterCopy never
 * sees a half-painted report.
 */
#include "PenPlayer.h"

#include "PadCrypto.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace padcom {

using pvpad::virt::StrokeEventKind;

namespace {
// Low byte first, the order of every 16-bit field in the report.
void PenPut16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Normal units map linearly onto 0..max. For example, with normalMax 10000 and max 2000, a value
// of 5000 gives 5000*2000/10000 = 1000. Device units pass through unchanged. Both are clamped, so
// a negative value gives 0 and an oversized one gives max. The product is taken in 64 bits.
uint16_t Scale(int32_t value, bool deviceUnits, int32_t normalMax, uint16_t max) {
  const int64_t v = deviceUnits ? value : int64_t(value) * max / normalMax;
  return uint16_t(std::clamp<int64_t>(v, 0, max));
}
}  // namespace

// Consumes every event up to timeMs; m_event never moves back, which is why times must be asked in
// order. A pen down starts a new stroke number but shows nothing until a move follows, and a move
// while the pen is up is ignored. The result is the latest move, or all zero while the pen is up
// or has not yet moved in its stroke.
TScriptPen::TPoint TScriptPen::At(uint32_t timeMs) {
  const auto& events = m_script.Events;
  while (m_event < events.size() && events[m_event].TimeMs <= timeMs) {
    const auto& e = events[m_event];
    // A lift at the time of a move no sample has shown yet waits one sample:
    // the stroke's last move goes out first.
    if (e.Kind == StrokeEventKind::PenUp && m_unreported) break;
    ++m_event;
    switch (e.Kind) {
      case StrokeEventKind::PenDown:
        m_down = true;
        m_moved = false;
        ++m_stroke;
        break;
      case StrokeEventKind::PenUp: m_down = false; break;
      case StrokeEventKind::Move:
        if (!m_down) break;
        m_moved = true;
        m_unreported = true;
        m_latest = {m_stroke, Scale(e.X, e.DeviceUnits, pvpad::virt::kNormalCoordinateMax, PenMaxX(m_model)),
                    Scale(e.Y, e.DeviceUnits, pvpad::virt::kNormalCoordinateMax, PenMaxY(m_model)),
                    Scale(e.Pressure, e.DeviceUnits, pvpad::virt::kNormalPressureMax, m_model.MaxPressure)};
        break;
      default: break;
    }
  }
  if (!m_down || !m_moved) return TPoint{};
  // Clearing the flag once a move has been returned lets a lift held back at the same time go
  // through on the next call.
  m_unreported = false;
  return m_latest;
}

// Keeps a cursor apart from At's, so holds are found however far the samples have gone. Each call
// returns at most one hold and steps past it, so two holds due at the same time take two calls.
// Other events on the way are skipped.
bool TScriptPen::TakeHold(uint32_t timeMs) {
  const auto& events = m_script.Events;
  while (m_holdEvent < events.size() && events[m_holdEvent].TimeMs <= timeMs) {
    if (events[m_holdEvent++].Kind == StrokeEventKind::Hold) return true;
  }
  return false;
}

// An all-zero point is a pen-up sample. It breaks the line, so the next ink starts as a fresh dot.
// Each inked point resets the count of cycle starts that ends the play.
void TPenReportSource::Paint(TInkRaster& raster, const TPoint& point) {
  if (point.X == 0 && point.Y == 0 && point.Pressure == 0) {
    m_havePrevious = false;
    return;
  }
  m_cycleStartsSinceInk = 0;
  // Dividing by max+1 keeps the top value inside the raster. For example, with maxX 9999 and width
  // 320, 9999*320/10000 = 319, the last column.
  const int x = int(uint32_t(point.X) * m_model.RasterWidth / (uint32_t(PenMaxX(m_model)) + 1));
  const int y = int(uint32_t(point.Y) * m_model.RasterHeight / (uint32_t(PenMaxY(m_model)) + 1));
  if (m_havePrevious && m_prevStroke == point.Stroke)
    raster.Line(m_prevX, m_prevY, x, y);
  else
    raster.Set(x, y);
  m_havePrevious = true;
  m_prevX = x;
  m_prevY = y;
  m_prevStroke = point.Stroke;
}

TPenReportSource::TPenReportSource(const pvpad::virt::StrokeScript& script, const TVirtualModel& model,
                                   std::vector<uint8_t> dataKey)
    : m_pen(script, model), m_model(model), m_dataKey(std::move(dataKey)) {}

// Report n stands for time n*4 ms, and its samples fall at t and t+2. Once t passes the script's
// length, no points are sampled and only fragments go out, until m_idleCycles cycle starts have
// come since the last ink. With idle cycles 0, the first report past the end returns 0.
std::size_t TPenReportSource::Next(TInkRaster& raster, uint8_t* report) {
  const uint32_t t = m_report * kReportMs;
  const bool after = t > m_pen.DurationMs();
  if (after && m_cycleStartsSinceInk >= m_idleCycles) return 0;
  std::fill(report, report + kReportSize, uint8_t{0});
  report[0] = 3;
  report[1] = uint8_t(m_report);
  for (int i = 0; i < 2 && !after; ++i) {
    const TPoint p = m_pen.At(t + 2 * uint32_t(i));
    uint8_t* b = report + 2 + 8 * i;
    // A point with zero x, y and pressure goes out as stroke 0, matching Paint's treatment of it
    // as pen up.
    PenPut16(b, p.Stroke && (p.X || p.Y || p.Pressure) ? p.Stroke : 0);
    PenPut16(b + 2, p.X);
    PenPut16(b + 4, p.Y);
    PenPut16(b + 6, p.Pressure);
    Paint(raster, p);
  }
  const uint32_t length = raster.StreamLength();
  // The cursor counts as 0 once it lies past the stream's end, as after the raster was cleared. A
  // fragment sent from address 0 is a cycle start.
  const uint32_t address = m_cursor < length ? m_cursor : 0;
  if (address == 0) ++m_cycleStartsSinceInk;
  report[20] = raster.EncodeFragment(m_cursor, report + 21);
  // New ink is what this fragment's stretch of the stream carries for the first time.
  m_sentStream.resize(length, 0);
  // A cursor back at 0 means this fragment ran to the stream's end.
  const uint32_t end = m_cursor == 0 ? length : m_cursor;
  m_carriedNewInk = false;
  for (uint32_t p = address; p < end; ++p) {
    const uint8_t b = raster.StreamByte(p);
    // A bit set now that was clear when last sent is new ink. For example, last sent 0x01 and now
    // 0x03 gives 0x03 & ~0x01 = 0x02, so the report is marked. The resize zero-fills positions
    // never sent.
    if (b & ~m_sentStream[p]) m_carriedNewInk = true;
    m_sentStream[p] = b;
  }
  PenPut16(report + 18, uint16_t(address));
  // All-zero sample bytes (pen up, or after the script) stay plain. Only bytes 2-17 form the
  // block, and an encryption failure returns 0, which ends the play.
  if (!m_dataKey.empty() && std::any_of(report + 2, report + 18, [](uint8_t b) { return b != 0; })) {
    uint8_t block[16];
    if (!PadAesEcbEncrypt(m_dataKey, report + 2, sizeof block, block)) return 0;  // keys are checked where given
    std::copy(block, block + sizeof block, report + 2);
  }
  ++m_report;
  return kReportSize;
}

void TPenPlayer::Start(std::unique_ptr<TPenReports> source, TInputChannel& channel, uint32_t speed,
                       uint32_t reportMs) {
  // Starting always joins any earlier play first, so only one thread runs Run at a time. A null
  // source leaves the player stopped.
  Stop();
  if (!source) return;
  // A fresh TInkTimes per play makes InkTimes and ReportTimes give this play's stamps only. The
  // stamp closure owns its own reference, so a late delivery from an earlier play writes into that
  // play's record. The thread keeps the channel by reference, so the channel must outlive the
  // play.
  auto times = std::make_shared<TInkTimes>();
  channel.SetDeliveryStamp([times](uint64_t micros, bool ink) {
    std::scoped_lock lock(times->Mutex);
    times->AllMicros.push_back(micros);
    if (ink) times->Micros.push_back(micros);
  });
  std::scoped_lock lock(m_mutex);
  m_inkTimes = times;
  m_stop = false;
  m_playing = true;
  m_thread = std::thread([this, source = std::move(source), &channel, speed, reportMs] {
    // Named, so a profile (and the capture benchmark) tells the pad's time from the driver's.
    pthread_setname_np(pthread_self(), kThreadName);
    Run(*source, channel, speed, reportMs);
  });
}

// The thread is taken under the lock but joined outside it, because Run takes the same mutex on
// every report. The notify wakes a thread waiting in Hold. m_stop stays set until the next Start.
void TPenPlayer::Stop() {
  std::thread thread;
  {
    std::scoped_lock lock(m_mutex);
    m_stop = true;
    thread = std::move(m_thread);
  }
  m_holdChanged.notify_all();
  if (thread.joinable()) thread.join();
}

void TPenPlayer::SetHoldAt(uint32_t report) {
  std::scoped_lock lock(m_mutex);
  m_holdAt = report;
}

void TPenPlayer::Release(uint32_t count) {
  {
    std::scoped_lock lock(m_mutex);
    m_releases += count;
  }
  m_holdChanged.notify_all();
}

bool TPenPlayer::WaitHolds(uint32_t count, uint32_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  return m_holdChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return m_holdsReached >= count; });
}

// The hold reached gets the next number, and WaitHolds is woken. It then waits until releases
// reach that number. With two holds reached and an earlier Release(2), both pass at once.
bool TPenPlayer::Hold() {
  std::unique_lock lock(m_mutex);
  const uint32_t hold = ++m_holdsReached;
  m_holdChanged.notify_all();
  m_holdChanged.wait(lock, [&] { return m_stop || m_closed || m_releases >= hold; });
  // A hold a stop ended counts as released, so the next play's holds need one release each.
  m_releases = std::max(m_releases, hold);
  return !m_stop && !m_closed;
}

// Shares the counters with Hold, so Release and WaitHolds treat a held command like a play's hold.
// A stop does not end this wait. After Close it returns at once without counting.
void TPenPlayer::HoldCaller() {
  std::unique_lock lock(m_mutex);
  if (m_closed) return;
  const uint32_t hold = ++m_holdsReached;
  m_holdChanged.notify_all();
  m_holdChanged.wait(lock, [&] { return m_closed || m_releases >= hold; });
  m_releases = std::max(m_releases, hold);
}

// m_closed is set before Stop, so a thread waiting in Hold wakes and Run returns, letting Stop's
// join finish.
void TPenPlayer::Close() {
  {
    std::scoped_lock lock(m_mutex);
    m_closed = true;
  }
  m_holdChanged.notify_all();
  Stop();
}

bool TPenPlayer::WaitIdle(uint32_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_playing; });
}

void TPenPlayer::ClearRaster() {
  std::scoped_lock lock(m_mutex);
  m_raster.Clear();
}

// The pointer is copied under the player's lock and read under the record's own lock, so a
// delivery stamp never waits on the player's mutex.
std::vector<uint64_t> TPenPlayer::InkTimes() const {
  std::shared_ptr<TInkTimes> times;
  {
    std::scoped_lock lock(m_mutex);
    times = m_inkTimes;
  }
  std::scoped_lock lock(times->Mutex);
  return times->Micros;
}

std::vector<uint64_t> TPenPlayer::ReportTimes() const {
  std::shared_ptr<TInkTimes> times;
  {
    std::scoped_lock lock(m_mutex);
    times = m_inkTimes;
  }
  std::scoped_lock lock(times->Mutex);
  return times->AllMicros;
}

TInkRaster TPenPlayer::RasterCopy() const {
  std::scoped_lock lock(m_mutex);
  return m_raster;
}

void TPenPlayer::Run(TPenReports& source, TInputChannel& channel, uint32_t speed, uint32_t reportMs) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  uint8_t report[TPenReports::kMaxReportSize];
  uint32_t index = 0;
  for (;;) {
    std::size_t length = 0;
    int holds = 0;
    {
      std::scoped_lock lock(m_mutex);
      if (m_stop) break;
      // A script's hold and report n falling on one report are two holds.
      holds = (source.TakeHold() ? 1 : 0) + (m_holdAt != 0 && index + 1 == m_holdAt ? 1 : 0);
    }
    bool stopped = false;
    const Clock::time_point heldFrom = Clock::now();
    for (int i = 0; i < holds && !stopped; ++i) stopped = !Hold();
    if (stopped) break;
    // Real time goes on from the release, not in a burst of the reports due meanwhile.
    if (holds > 0) start += Clock::now() - heldFrom;
    {
      // Next runs under the lock because it paints m_raster, which RasterCopy and ClearRaster also
      // touch.
      std::scoped_lock lock(m_mutex);
      if (m_stop || (length = source.Next(m_raster, report)) == 0) break;
    }
    // Report index is due at start + index*reportMs. Speed 0 skips the sleep, so reports go as
    // fast as Push accepts them.
    if (speed != 0) std::this_thread::sleep_until(start + std::chrono::milliseconds(index * reportMs));
    // A full queue is waited for; a channel that stopped receiving ends the play.
    const bool mark = source.CarriedNewInk();
    while (!m_stop && !channel.Push(report, length, mark)) {
      if (!channel.Enabled()) {
        m_stop = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_stop) break;
    // m_sent is never reset, so ReportsSent counts across plays.
    ++m_sent;
    ++index;
  }
  // Every exit from the loop reaches here, clearing the playing flag and waking WaitIdle.
  std::scoped_lock lock(m_mutex);
  m_playing = false;
  m_idle.notify_all();
}

}  // namespace padcom
