// The serial identification parser on arbitrary answers in arbitrary chunks:
// never throws, always names the pad after Stop, and keeps that name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/serial/DeviceTypeParser.h"

using namespace pvpad;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = 1 + (data[0] & 0x3F);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  TDeviceTypeParser parser;
  for (size_t at = 0; at < input.size(); at += chunk) parser.AddData(input.substr(at, chunk));
  (void)parser.Suspicious();
  parser.Stop();
  if (!parser.FDataReceived || parser.Params.DeviceName.empty()) std::abort();
  if (!parser.Params.UniqueID.empty() && parser.Params.UniqueID.size() != 10) std::abort();
  const std::string name = parser.Params.DeviceName;
  parser.Stop();  // a second Stop keeps the name
  if (parser.Params.DeviceName != name) std::abort();
  return 0;
}
