/*
 * Checks whether the pad of a settings string is attached: the string is parsed, and the device
 * family of its kind answers, given both the parser and the raw text. Empty text counts as absent.
 */
#include "driver/PadPresence.h"

#include "base/Log.h"
#include "base/ShortString.h"
#include "driver/DeviceFamilies.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

bool IsRedorAvailable(const std::string& text) {
  if (LogEnabled()) Log("isRedorAvailable: Entering (" + platform::AnsiToUtf8(text) + ")");
  if (text.empty()) return false;
  TParamStrParser parser;
  parser.Parse(text);
  const bool result = FamilyOf(Globals(), parser.Params.Kind).Present(parser, text);
  Log(std::string("isRedorAvailable: Exiting, result = ") + BoolText(result));
  return result;
}

}  // namespace pvpad
