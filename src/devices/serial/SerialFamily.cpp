/*
 * Implements the serial pads' device family on top of a TWrapper that Startup creates and Shutdown
 * frees, so Wrapper() and Comm() are null outside that span. Presence compares the pad type
 * answered on the port with the device part of the settings string. The search is a COM-port
 * enumerator thread, optionally seeded from initial settings. Capture start and stop hand the
 * wrapper (possibly null) to the serial capture functions. CheckComPort opens a TSerialDevice on
 * the port up to three times and reports the port and type through the optional services.
 */
#include "devices/serial/SerialFamily.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/ShortString.h"
#include "capture/CaptureShared.h"
#include "devices/serial/CaptureSerial.h"
#include "devices/serial/ComEnumeratorThread.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialDevice.h"
#include "devices/serial/Wrapper.h"
#include "model/PadDimension.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "record/SignFinishedHandler.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

}  // namespace

bool TSerialFamily::Present(const TParamStrParser& parsed, const std::string& settings) {
  // Only the low byte of the port number is used: 0x105 probes port 5.
  const uint8_t port = uint8_t(parsed.Params.PortNumber & 0xFF);
  const std::string answer = CheckComPort(port);
  Log("isRedorAvailable: padt = " + platform::AnsiToUtf8(answer));
  // Compares the first four characters of both strings case-insensitively: an answer "PV12..."
  // matches settings whose device part starts "pv12". Settings shorter than kParamStrDevicePart
  // give an empty string, because the offset is clamped to the end.
  return platform::AnsiLowerCase(std::string_view(answer).substr(0, 4)) ==
         platform::AnsiLowerCase(
             std::string_view(settings).substr(std::min<size_t>(kParamStrDevicePart, settings.size()), 4));
}

std::unique_ptr<TSmartSyncThread> TSerialFamily::MakeSearch(const TFamilySearchRequest& request) {
  // Null means this family takes no part in a search that asks for no Pennavox pads.
  if (!request.Kinds.Contains(dkPennavox)) return nullptr;
  auto enumerator = std::make_unique<TComEnumeratorThread>(request.SynchronizeCallback, request.SerialPortTypes);
  // Initial settings that fail to parse, or name another kind, only log; the search still runs
  // without a starting device.
  if (!request.InitialSettings.empty()) {
    Log("TFastPadSearch.Search: InitialSettings = " + platform::AnsiToUtf8(request.InitialSettings));
    TParamStrParser parser;
    if (parser.Parse(request.InitialSettings) && parser.Params.Kind == dkPennavox)
      enumerator->SetInitialDevice(parser.Params.DeviceID, parser.Params.PortNumber, parser.DeviceTypeStr);
    else
      Log("TFastPadSearch.Search: Unable to parse InitialSettings.");
  }
  return enumerator;
}

TSerialFamily::TSerialFamily(TSerialFamilyServices services) : FServices(std::move(services)) {}

TSerialFamily::~TSerialFamily() = default;

TSerialPort* TSerialFamily::Comm() const { return FWrapper ? &FWrapper->Comm() : nullptr; }

void TSerialFamily::Startup(DriverGlobals& g) {
  if (!g.globCapture) throw std::logic_error("the shared capture object does not exist");
  // Throws before anything is made, so a failed Startup leaves FWrapper null.
  FWrapper = std::make_unique<TWrapper>(g, *g.globCapture);
  // The wrapper is freed before the handler, so its hook never outlives it.
  if (TSignFinishedHandler* finished = g.globSignFinishedHandler.get())
    FWrapper->SetOnDataReceived(
        [finished](size_t size) { finished->DataReceived(uint32_t(std::min<size_t>(size, UINT32_MAX))); });
}

// The wrapper's destructor closes the capture port before the parser goes.
void TSerialFamily::Shutdown(DriverGlobals& /*g*/) { FWrapper.reset(); }

bool TSerialFamily::StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) {
  // A serial pad's accepted area is its whole sensor box.
  if (g.globCapture) {
    // A zeroed box filled from the dimension; the tablet state is written inside the capture
    // object's own With call.
    TSensorSize box{};
    PadDimensionToSensorSize(dimension, box);
    g.globCapture->Tablet.With([&box](TTabletCaptureState& s) { s.APD = box; });
  }
  return StartSerialCapture(g, FWrapper.get(), params, dimension);
}

void TSerialFamily::OnStartRead(DriverGlobals& /*g*/) {
  // Does nothing without a wrapper, that is, before Startup or after Shutdown.
  if (FWrapper) FWrapper->ReceiveParser().OnStartReadFoo();
}

void TSerialFamily::ResetForCapture(DriverGlobals& /*g*/) {
  if (FWrapper) FWrapper->ReceiveParser().OnStartRead2();
}

void TSerialFamily::StopCapture(DriverGlobals& g, int /*kind*/, int32_t /*lParam*/, bool showLogo) {
  CloseSerialCapture(g, FWrapper.get(), FServices, showLogo);
}

std::string TSerialFamily::CheckComPort(uint8_t port, platform::Event* stop) const {
  return pvpad::CheckComPort(FServices, port, stop);
}

std::string CheckComPort(const TSerialFamilyServices& services, uint8_t port, platform::Event* stop) {
  auto& g = Globals();
  // Each service hook is optional; an empty one is skipped.
  const auto setComPort = [&](uint8_t p) {
    if (services.SetComPort) services.SetComPort(g, p);
  };
  const auto setPadTypeText = [&](std::string_view type) {
    if (services.SetPadTypeText) services.SetPadTypeText(g, type);
  };
  setComPort(port);
  // Set before any attempt, so every early break leaves "no pad" as the published type.
  setPadTypeText("no pad");
  // Up to three attempts; a pad whose answers are suspicious gets another one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (stop && stop->IsSet()) break;
    TSerialDevice device(port);
    if (!device.Open()) break;
    const bool identified = device.WaitForID(stop) == dwrOk;
    const bool suspicious = identified && device.Suspicious();
    const std::string name = device.Params().DeviceName;
    // Closed before the verdict is acted on, so the next attempt's device can open the same port.
    device.Close();
    if (!identified) break;
    if (suspicious) continue;
    setPadTypeText(name);
    break;
  }
  // The result is read back from g.PadTypeStr under ValueLock, not taken from `name`.
  std::scoped_lock hold(g.ValueLock);
  return g.PadTypeStr;
}

}  // namespace pvpad
