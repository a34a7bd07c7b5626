#include "devices/serial/SerialFamily.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/ShortString.h"
#include "devices/serial/CaptureSerial.h"
#include "devices/serial/ComEnumeratorThread.h"
#include "devices/serial/SerialDevice.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

}  // namespace

bool TSerialFamily::Present(const TParamStrParser& parsed, const std::string& settings) {
  const uint8_t port = uint8_t(parsed.Params.PortNumber & 0xFF);
  const std::string answer = CheckComPort(port);
  Log("isRedorAvailable: padt = " + platform::AnsiToUtf8(answer));
  return platform::AnsiLowerCase(std::string_view(answer).substr(0, 4)) ==
         platform::AnsiLowerCase(
             std::string_view(settings).substr(std::min<size_t>(kParamStrDevicePart, settings.size()), 4));
}

std::unique_ptr<TSmartSyncThread> TSerialFamily::MakeSearch(const TFamilySearchRequest& request) {
  if (!request.Kinds.Contains(dkPennavox)) return nullptr;
  auto enumerator = std::make_unique<TComEnumeratorThread>(request.SynchronizeCallback, request.SerialPortTypes);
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

bool TSerialFamily::StartCapture(DriverGlobals& g, const TDeviceParams& params, const TPadDimension& dimension) {
  return StartSerialCapture(g, params, dimension);
}

void TSerialFamily::StopCapture(DriverGlobals& g, int /*kind*/, int32_t /*lParam*/, bool showLogo) {
  CloseSerialCapture(g, FServices, showLogo);
}

void TSerialFamily::InstallDisplay(DriverGlobals& g, const TDeviceParams& /*params*/,
                                   const TPadDimension& dimension) {
  InstallSerialDisplay(g, dimension);
}

void SetComPort(DriverGlobals& g, uint8_t port) {
  g.WintabPortCode = port;
  g.ComPort = port;
}

void SetPadTypeText(DriverGlobals& g, std::string_view type) {
  g.PadHasLCD = platform::AnsiLowerCase(type).find("lcd") != std::string::npos;
  std::scoped_lock hold(g.ValueLock);
  g.PadTypeStr = std::string(type.substr(0, kShortStringMax));
}

std::string CheckComPort(uint8_t port, platform::Event* stop) {
  auto& g = Globals();
  SetComPort(g, port);
  SetPadTypeText(g, "no pad");
  // Up to three attempts; a pad whose answers are suspicious gets another one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (stop && stop->IsSet()) break;
    TSerialDevice device(port);
    if (!device.Open()) break;
    const bool identified = device.WaitForID(stop) == dwrOk;
    const bool suspicious = identified && device.Suspicious();
    const std::string name = device.Params().DeviceName;
    device.Close();
    if (!identified) break;
    if (suspicious) continue;
    SetPadTypeText(g, name);
    break;
  }
  std::scoped_lock hold(g.ValueLock);
  return g.PadTypeStr;
}

}  // namespace pvpad
