#include "driver/FastFindPad.h"

#include <string_view>

#include "base/FileLog.h"
#include "devices/serial/SerialDevice.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

// Opens the stored port, identifies the pad and compares it with the settings.
bool ConfirmSerialPad(const TParamStrParser& settings) {
  const int32_t port = settings.Params.PortNumber;
  if (port <= 0 || port > 255) return false;
  TSerialDevice device(port);
  if (!device.Open()) return false;
  const bool identified = device.WaitForID(nullptr) == dwrOk;
  const TDeviceParams found = device.Params();
  device.Close();
  if (!identified) return false;
  const bool sameType = platform::AnsiSameText(found.DeviceName, settings.DeviceTypeStr);
  const bool sameId = !found.HasID || found.DeviceID == settings.Params.DeviceID;
  GetFileLog().AddLine("FastFindPad: COM" + std::to_string(port) + " answers " +
                       platform::AnsiToUtf8(found.DeviceName) + (sameType && sameId ? ", confirmed." : ", not the configured pad."));
  return sameType && sameId;
}

}  // namespace

bool FastFindPad(std::string& settings, int32_t /*capacity*/, TDeviceKindSet filter) {
  TParamStrParser parsed;
  if (!parsed.Parse(settings)) return false;
  if (!filter.Empty() && !filter.Contains(parsed.Params.Kind)) return false;
  if (parsed.Params.Kind == dkPennavox) return ConfirmSerialPad(parsed);
  return false;
}

}  // namespace pvpad
