#include "driver/PadPresence.h"

#include <algorithm>
#include <string_view>

#include "base/FileLog.h"
#include "base/ShortString.h"
#include "devices/hid/HidInputFactory.h"
#include "driver/PadChoice.h"
#include "driver/PadIdentity.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

void Log(const std::string& text) { GetFileLog().AddLine(text); }

bool SerialPadPresent(const TParamStrParser& parser, const std::string& settings) {
  const uint8_t port = uint8_t(parser.Params.PortNumber & 0xFF);
  const std::string answer = CheckComPort(port);
  Log("isRedorAvailable: padt = " + platform::AnsiToUtf8(answer));
  return platform::AnsiLowerCase(std::string_view(answer).substr(0, 4)) ==
         platform::AnsiLowerCase(std::string_view(settings).substr(std::min<size_t>(18, settings.size()), 4));
}

bool HidPadPresent(const TParamStrParser& parser) {
  auto& g = Globals();
  const THidInputRef hid = g.globHIF ? g.globHIF->Get(parser.Params) : THidInputRef();
  if (!hid) {
    Log("isRedorAvailable: HI is null.");
    return false;
  }
  bool present = false;
  try {
    present = hid->IsAvailable(parser.Params.UniqueID);
  } catch (...) {
    g.globHIF->Release(hid);
    throw;
  }
  g.globHIF->Release(hid);
  // A first-generation pad that is there also confirms its identity.
  if (present && parser.Params.Kind == dkVireoGlyphV1) present = GetDeviceID(parser.Params);
  return present;
}

}  // namespace

bool IsRedorAvailable(const std::string& text) {
  if (GetFileLog().Enabled()) Log("isRedorAvailable: Entering (" + platform::AnsiToUtf8(text) + ")");
  if (text.empty()) return false;
  TParamStrParser parser;
  parser.Parse(text);
  bool result = parser.IsWintab();
  const int kind = parser.Params.Kind;
  if (kind == dkPennavox)
    result = SerialPadPresent(parser, text);
  else if (kind == dkWacomTabletPC)
    result = true;
  else if (HidKinds.Contains(kind))
    result = HidPadPresent(parser);
  Log(std::string("isRedorAvailable: Exiting, result = ") + BoolText(result));
  return result;
}

}  // namespace pvpad
