/*
 * Implements a virtual HID signature pad. Its core records commands, queues delayed answers,
 * injects faults and drives playback, and it hands the meaning of each command to a pad generation
 * chosen from the model. Host calls (SetFeature, GetFeature, WriteOutput) take m_mutex and pass
 * the pad itself to the generation as its TPadContext, whose methods rely on that lock being held.
 * Answers carry a ready time, and GetFeature returns the first one ready. Setters for tests change
 * faults, the clock, the script and hold points. Playback goes through a TPenPlayer, made only
 * when the config names a known model.
 */
#include "VirtualHidPad.h"

#include <algorithm>
#include <ctime>

#include "BasicGeneration.h"
#include "ColourGeneration.h"
#include "EncryptedGeneration.h"
#include "FirstGeneration.h"
#include "Errors.h"
#include "PadComApi.h"
#include "script/StrokeScript.h"

namespace padcom {

namespace {

// The first table row whose product name equals config.Kind wins. The result is null when no row
// matches or FindVirtualModel has no model for it.
const TVirtualModel* ModelOf(const TVirtualPadConfig& config) {
  for (const pvpad::TModelRow& row : pvpad::kModelTable)
    if (row.ProductName == config.Kind) return FindVirtualModel(row.Kind);
  return nullptr;
}

// A known model without interfaces given gets one end point per model interface, named as the
// model names them. Otherwise the config's names are used, and there may be none.
std::vector<TEndPointInfo> EndPointsOf(const TVirtualPadConfig& config) {
  std::vector<TEndPointInfo> endPoints;
  const TVirtualModel* model = ModelOf(config);
  if (model != nullptr && !config.InterfacesGiven) {
    for (uint32_t i = 0; i < model->Interfaces; ++i)
      endPoints.push_back({config.ProductId, std::string(model->InterfaceNames[i])});
    return endPoints;
  }
  for (const std::string& name : config.ProductNames) endPoints.push_back({config.ProductId, name});
  return endPoints;
}

uint64_t MicrosNow() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

// m_stuckMs gets one entry per end point, so any index EndPoint accepts can index it.
TVirtualHidPad::TVirtualHidPad(uint32_t handle, const TVirtualPadConfig& config)
    : TDevice(handle, config.VendorId, config.Serial, config.VendorName, config.Release, EndPointsOf(config)),
      m_config(config),
      m_model(ModelOf(config)),
      m_serial(config.Serial),
      m_delayMs(config.AnswerDelayMs),
      m_stuckMs(EndPointCount(), 0),
      m_script(config.ScriptText) {
  // The pad's clock runs from the host's time until a test sets it.
  m_clockBase = static_cast<int64_t>(std::time(nullptr)) - 946684800;
  m_clockSetAt = TClock::now();
  // A model of the encrypted family gets the colour or encrypted generation, the first generation
  // gets the config's AES key, and anything else, an unknown model included, gets the basic one.
  // The family is Encrypted only when a model was found, so m_model is set where its Kind is read.
  const TPadFamily family = m_model != nullptr ? m_model->Family : TPadFamily::Basic;
  if (family == TPadFamily::Encrypted && IsColourModel(m_model->Kind))
    m_generation = std::make_unique<TColourGeneration>(*m_model);
  else if (family == TPadFamily::Encrypted)
    m_generation = std::make_unique<TEncryptedGeneration>(*m_model);
  else if (family == TPadFamily::FirstGeneration)
    m_generation = std::make_unique<TFirstGeneration>(*m_model, config.AesKey);
  else
    m_generation = std::make_unique<TBasicGeneration>();
  if (m_model != nullptr) m_player = std::make_unique<TPenPlayer>(*m_model);
}

TVirtualHidPad::~TVirtualHidPad() { Shutdown(); }

// The flag is set and stuck writes are woken first. The player is closed next, so held calls and
// the play thread end before the base device shuts down.
void TVirtualHidPad::Shutdown() {
  {
    std::scoped_lock lock(m_mutex);
    m_shutdown = true;
    m_shutdownWake.notify_all();
  }
  if (m_player) m_player->Close();
  TDevice::Shutdown();
}

std::string TVirtualHidPad::Serial() const {
  std::scoped_lock lock(m_mutex);
  return m_serial;
}

void TVirtualHidPad::SetSerial(std::string serial) {
  std::scoped_lock lock(m_mutex);
  m_serial = std::move(serial);
}

void TVirtualHidPad::SetAnswerDelay(uint32_t milliseconds) {
  std::scoped_lock lock(m_mutex);
  m_delayMs = milliseconds;
}

void TVirtualHidPad::InjectFault(uint32_t kind, uint32_t count) {
  std::scoped_lock lock(m_mutex);
  switch (kind) {
    case PVV_DROP_ANSWER: m_dropAnswers = count; break;
    case PVV_DUPLICATE_ANSWER: m_duplicateAnswers = count; break;
    case PVV_FAIL_CALL: m_failCalls = count; break;
    case PVV_UNDESCRIBABLE: m_undescribableCalls = count; break;
    case PVV_STALL_RAM:
      m_stallPending = true;
      m_stallBytes = count;
      break;
    case PVV_REFUSE_WRITES: m_refuseWrites = count; break;
    case PVV_FILE_SHORT: m_shortFiles = count; break;
    default: Fail(kErrInvalidParameter, "unknown fault kind " + std::to_string(kind));
  }
}

void TVirtualHidPad::SetClock(int64_t secondsSince2000, bool none) {
  std::scoped_lock lock(m_mutex);
  m_noClock = none;
  m_clockBase = secondsSince2000;
  m_clockSetAt = TClock::now();
}

// Reports no clock when set so or when the model has none. Otherwise the result is the base plus
// whole seconds since it was set: set to 1000 and read 2.7 s later gives 1002.
bool TVirtualHidPad::ClockNow(int64_t& seconds) const {
  if (m_noClock || (m_model != nullptr && !m_model->HasClock)) return false;
  seconds = m_clockBase + std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - m_clockSetAt).count();
  return true;
}

// The generation's way to set the clock, under the pad's lock, where SetClock takes the lock
// itself.
void TVirtualHidPad::SetClockSeconds(int64_t seconds) {
  m_noClock = false;
  m_clockBase = seconds;
  m_clockSetAt = TClock::now();
}

std::vector<uint8_t> TVirtualHidPad::ClockBytes(int64_t secondsSince2000) {
  return TBasicGeneration::ClockBytes(secondsSince2000);
}

int64_t TVirtualHidPad::ClockSeconds(const uint8_t* bcd) { return TBasicGeneration::ClockSeconds(bcd); }

uint64_t TVirtualHidPad::NowMs() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count());
}

std::string TVirtualHidPad::InterfaceName(uint32_t endPoint) const { return EndPoint(endPoint).ProductName; }

TInkRaster TVirtualHidPad::Raster() const {
  return m_player ? m_player->RasterCopy() : TInkRaster(0, 0);
}

// The raster is cleared on every start, even when nothing plays. The script is kept as text and
// parsed again each time. A generation that gives no reports makes Start only stop the player.
// Channel 0 is interface 0, the sign-mode interface.
void TVirtualHidPad::StartPlayback() {
  if (!m_player) return;
  m_player->ClearRaster();
  if (m_script.empty() || m_shutdown) {
    m_player->Stop();
    return;
  }
  const pvpad::virt::StrokeScriptResult parsed = pvpad::virt::ParseStrokeScript(m_script);
  if (!parsed.Ok()) return;  // checked when it was given
  std::unique_ptr<TPenReports> reports = m_generation->PenReports(parsed.Script);
  if (reports) reports->SetIdleCycles(m_idleCycles);
  m_player->Start(std::move(reports), Channel(0), m_speed, m_reportMs);
}

// Returns the first pressed Button event in script order.
bool TVirtualHidPad::ScriptPressMs(uint32_t& ms) const {
  if (m_script.empty()) return false;
  const pvpad::virt::StrokeScriptResult parsed = pvpad::virt::ParseStrokeScript(m_script);
  for (const pvpad::virt::StrokeEvent& e : parsed.Script.Events) {
    if (e.Kind == pvpad::virt::StrokeEventKind::Button && e.Pressed) {
      ms = e.TimeMs;
      return true;
    }
  }
  return false;
}

void TVirtualHidPad::StopPlayback() {
  if (m_player) m_player->Stop();
}

bool TVirtualHidPad::WaitPlayback(uint32_t timeoutMs) { return !m_player || m_player->WaitIdle(timeoutMs); }

bool TVirtualHidPad::WaitHolds(uint32_t count, uint32_t timeoutMs) {
  if (!m_player) Fail(kErrInvalidParameter, "the pad plays no script");
  return m_player->WaitHolds(count, timeoutMs);
}

// Only refused writes and short files are counted down here. Dropped and duplicated answers are
// taken in Answer, and failing calls in BeforeCall.
bool TVirtualHidPad::TakeFault(uint32_t kind) {
  if (kind == PVV_REFUSE_WRITES && m_refuseWrites > 0) {
    --m_refuseWrites;
    return true;
  }
  if (kind == PVV_FILE_SHORT && m_shortFiles > 0) {
    --m_shortFiles;
    return true;
  }
  return false;
}

// One-shot: the byte count is handed out once, and then nothing until InjectFault sets it again.
bool TVirtualHidPad::TakeStall(uint32_t& bytes) {
  if (!m_stallPending) return false;
  m_stallPending = false;
  bytes = m_stallBytes;
  return true;
}

// Core keys are handled first. The report interval is clamped to at least 1 ms. The hold command
// is clamped to a byte because it is compared with a report's command byte. Hold-at and release on
// a pad without a player fall through to the generation.
void TVirtualHidPad::SetValue(uint32_t key, int64_t value) {
  std::scoped_lock lock(m_mutex);
  if (key == PVV_VALUE_SPEED) {
    m_speed = static_cast<uint32_t>(value);
    return;
  }
  if (key == PVV_VALUE_REPORT_MS) {
    m_reportMs = uint32_t(std::clamp<int64_t>(value, 1, kMaxReportMs));
    return;
  }
  if (key == PVV_VALUE_IDLE_CYCLES) {
    m_idleCycles = uint32_t(std::clamp<int64_t>(value, 0, kMaxIdleCycles));
    return;
  }
  if (key == PVV_VALUE_PRESS) {
    // Runs under the pad's lock, as every generation call does.
    m_generation->OnButton(*this, static_cast<int>(value));
    return;
  }
  if (key == PVV_VALUE_HOLD_COMMAND) {
    if (!m_player) Fail(kErrInvalidParameter, "the pad has no hold points");
    m_holdCommand = uint8_t(std::clamp<int64_t>(value, 0, UINT8_MAX));
    return;
  }
  if ((key == PVV_VALUE_HOLD_AT || key == PVV_VALUE_RELEASE) && m_player) {
    const uint32_t n = uint32_t(std::clamp<int64_t>(value, 0, UINT32_MAX));
    if (key == PVV_VALUE_HOLD_AT)
      m_player->SetHoldAt(n);
    else
      m_player->Release(n);
    return;
  }
  if (!m_generation->SetValue(key, value)) Fail(kErrInvalidParameter, "unknown value " + std::to_string(key));
}

// The script is parsed before the lock is taken, so a rejected script leaves the old one in place.
// A new script takes effect at the next StartPlayback.
void TVirtualHidPad::SetData(uint32_t key, const std::vector<uint8_t>& data) {
  if (key == PVV_DATA_SCRIPT) {
    std::string text(data.begin(), data.end());
    const pvpad::virt::StrokeScriptResult parsed = pvpad::virt::ParseStrokeScript(text);
    if (!parsed.Ok()) Fail(kErrInvalidParameter, "stroke script, " + parsed.Error->Text());
    std::scoped_lock lock(m_mutex);
    m_script = std::move(text);
    return;
  }
  std::scoped_lock lock(m_mutex);
  if (!m_generation->SetData(key, data)) Fail(kErrInvalidParameter, "unknown data " + std::to_string(key));
}

std::vector<uint8_t> TVirtualHidPad::GetData(uint32_t key) const {
  // The raster and the times come from the player, which has its own locks, so the pad's lock is
  // not taken. Each time goes out as 8 bytes, low first: 0x0102 gives 02 01 00 00 00 00 00 00.
  // With no player the result is empty.
  if (key == PVV_DATA_RASTER) return m_player ? m_player->RasterCopy().Pixels() : std::vector<uint8_t>{};
  if (key == PVV_DATA_INK_TIMES || key == PVV_DATA_REPORT_TIMES) {
    std::vector<uint8_t> bytes;
    if (m_player)
      for (const uint64_t t : key == PVV_DATA_INK_TIMES ? m_player->InkTimes() : m_player->ReportTimes())
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(t >> (8 * i)));
    return bytes;
  }
  std::scoped_lock lock(m_mutex);
  std::vector<uint8_t> data;
  if (!m_generation->GetData(key, data)) Fail(kErrInvalidParameter, "unknown data " + std::to_string(key));
  return data;
}

void TVirtualHidPad::SetFile(const std::string& name, uint32_t id, const std::vector<uint8_t>& data) {
  std::scoped_lock lock(m_mutex);
  if (!m_generation->SetFile(name, id, data)) Fail(kErrInvalidParameter, "the pad has no files");
}

void TVirtualHidPad::GetNamedBitmap(const std::string& name, uint32_t& width, uint32_t& height,
                                    std::vector<uint16_t>& codes) const {
  std::scoped_lock lock(m_mutex);
  if (!m_generation->GetNamedBitmap(name, width, height, codes)) Fail(kErrInvalidParameter, "no bitmap " + name);
}

// The answer is cut or padded to kReportSize and is ready at once. It skips the answer delay and
// the drop and duplicate faults.
void TVirtualHidPad::QueueRawAnswer(const uint8_t* data, std::size_t length) {
  std::vector<uint8_t> answer(data, data + std::min(length, kReportSize));
  answer.resize(kReportSize, 0);
  std::scoped_lock lock(m_mutex);
  m_answers.push_back({std::move(answer), TClock::now()});
}

void TVirtualHidPad::StickInterface(uint32_t endPoint, uint32_t milliseconds) {
  // Checks the index before m_stuckMs is indexed with it.
  EndPoint(endPoint);
  std::scoped_lock lock(m_mutex);
  m_stuckMs[endPoint] = std::min(milliseconds, kMaxStuckMs);
}

std::size_t TVirtualHidPad::CommandCount() const {
  std::scoped_lock lock(m_mutex);
  return m_commands.size();
}

bool TVirtualHidPad::Command(std::size_t index, std::vector<uint8_t>& data, uint64_t& stampMicros) const {
  std::scoped_lock lock(m_mutex);
  if (index >= m_commands.size()) return false;
  data = m_commands[index].Bytes;
  stampMicros = m_commands[index].StampMicros;
  return true;
}

bool TVirtualHidPad::CommandRoute(std::size_t index, uint32_t& endPoint, uint32_t& route) const {
  std::scoped_lock lock(m_mutex);
  if (index >= m_commands.size()) return false;
  endPoint = m_commands[index].EndPoint;
  route = m_commands[index].Route;
  return true;
}

// When both are pending, an undescribable call goes first. Each call uses up one count.
void TVirtualHidPad::BeforeCall() {
  std::scoped_lock lock(m_mutex);
  if (m_undescribableCalls > 0) {
    --m_undescribableCalls;
    throw TPcUndescribable();
  }
  if (m_failCalls > 0) {
    --m_failCalls;
    Fail(kErrInjected, "injected failure");
  }
}

// Recording stops at kMaxRecorded commands. The bytes are kept at the length given, not cut to a
// report, and are stamped in steady-clock microseconds.
void TVirtualHidPad::Record(const uint8_t* data, std::size_t length, uint32_t endPoint, uint32_t route) {
  if (m_commands.size() >= kMaxRecorded) return;
  m_commands.push_back({std::vector<uint8_t>(data, data + length), MicrosNow(), endPoint, route});
}

// A dropped answer is discarded before any delay applies. A duplicate queues two copies with the
// same ready time. The delay is read now, so SetAnswerDelay affects only later answers.
void TVirtualHidPad::Answer(std::vector<uint8_t> answer, uint32_t extraDelayMs) {
  answer.resize(kReportSize, 0);
  if (m_dropAnswers > 0) {
    --m_dropAnswers;
    return;
  }
  const TClock::time_point ready = TClock::now() + std::chrono::milliseconds(m_delayMs + extraDelayMs);
  if (m_duplicateAnswers > 0) {
    --m_duplicateAnswers;
    m_answers.push_back({answer, ready});
  }
  m_answers.push_back({std::move(answer), ready});
}

// The raw bytes are recorded before anything else, even for a report the generation ignores. The
// generation gets a copy cut or padded to kReportSize.
void TVirtualHidPad::SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  if (data == nullptr || length < 2) Fail(kErrInvalidParameter, "feature report too short");
  std::vector<uint8_t> report(data, data + std::min<std::size_t>(length, kReportSize));
  report.resize(kReportSize, 0);
  std::unique_lock lock(m_mutex);
  Record(data, length, endPoint, PVV_ROUTE_FEATURE);
  if (m_holdCommand != 0 && report[1] == m_holdCommand) {
    // Taken at the release: the pad's other calls go on meanwhile.
    m_holdCommand = 0;
    lock.unlock();
    m_player->HoldCaller();
    lock.lock();
  }
  if (m_generation->Takes(data, length)) m_generation->OnFeature(*this, endPoint, report);
}

// Never waits: false when no answer is ready. A short buffer gets the first length bytes, and the
// rest of that answer is lost. A longer buffer is zero-filled.
bool TVirtualHidPad::GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  std::scoped_lock lock(m_mutex);
  // An answer still on its way holds back none of a later command: the
  // first readable one is read, in the order they were given.
  const TClock::time_point now = TClock::now();
  const auto ready = std::find_if(m_answers.begin(), m_answers.end(), [&](const TAnswer& a) { return a.ReadyAt <= now; });
  if (ready == m_answers.end()) return false;
  const std::vector<uint8_t>& answer = ready->Bytes;
  const std::size_t n = std::min<std::size_t>(length, answer.size());
  std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n), data);
  std::fill(data + n, data + length, 0);
  m_answers.erase(ready);
  return true;
}

bool TVirtualHidPad::WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  // An empty write is refused before it is recorded.
  if (length == 0 || data == nullptr) return false;
  std::unique_lock lock(m_mutex);
  Record(data, length, endPoint, PVV_ROUTE_WRITE);
  if (m_stuckMs[endPoint] > 0) {
    // A stuck interface: the write blocks, but never past the shut-down.
    const auto until = TClock::now() + std::chrono::milliseconds(m_stuckMs[endPoint]);
    // The wait releases m_mutex, so the pad's other calls go on while this write blocks.
    m_shutdownWake.wait_until(lock, until, [this] { return m_shutdown; });
  }
  // The refuse fault is checked after the stall, so a refused write on a stuck interface still
  // waits first.
  if (TakeFault(PVV_REFUSE_WRITES)) return false;
  std::vector<uint8_t> bytes(data, data + std::min<std::size_t>(length, kReportSize));
  bytes.resize(kReportSize, 0);
  return m_generation->OnWrite(*this, endPoint, bytes);
}

}  // namespace padcom
