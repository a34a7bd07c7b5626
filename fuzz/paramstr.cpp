// The settings-string reader on any text, and the writer on any device text:
// what the writer makes must read back as the kind it was written for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/DeviceKindFilter.h"
#include "model/ModelTable.h"
#include "model/PID.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"

namespace {

// Aborting on a false condition is how a broken property reaches the fuzzer as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pvpad;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TParamStrParser reader;
  reader.Parse(text);
  reader.GetMaxPressure();
  // Parsed filter masks must keep every bit below 18, as only kinds 0-17 exist, and must never
  // hold kind 0.
  Check(reader.Filter.Mask() >> 18 == 0 && !reader.Filter.Contains(0));
  (void)DeviceParamsToParamStr(reader.Params);

  // The writer half needs three bytes: data[0] picks the kind, data[1] the port, data[2] the first
  // identity byte.
  if (size < 3) return 0;
  TDeviceParams p;
  const auto kind = static_cast<TDeviceKind>(data[0] % kDeviceKindCount);
  p.Kind = kind;
  // Ports are multiples of four, e.g. byte 7 gives port 28.
  p.PortNumber = data[1] * 4;
  p.DeviceID = {data[2], 1, 2, 3, 4};
  const std::string rest = text.substr(3);
  // A byte 0x01 splits the rest, e.g. "ab\x01cd" gives name "ab" and unique id "cd"; without it
  // the unique id stays empty.
  const size_t cut = rest.find('\x01');
  p.DeviceName = rest.substr(0, cut);
  if (cut != std::string::npos) p.UniqueID = rest.substr(cut + 1);
  if (const auto model = FindModelByKind(kind)) {
    p.HID_VID = model->DefaultVid;
    p.HID_PID = model->ProductId;
  } else if (kind == dkWacomExternal) {
    p.HID_VID = 0x056A;
    p.HID_PID = 0x0062;
  } else if (kind == dkWacomTabletPC) {
    p.HID_VID = 0x056A;
    p.HID_PID = 0x00E6;
  }
  const std::string written = DeviceParamsToParamStr(p);
  if (written.empty()) return 0;
  TParamStrParser back;
  const bool read = back.Parse(written);
  // A written string never carries a filter tail.
  Check(back.Filter.Empty());
  const bool roundTrips = kind == dkPennavox || WintabKinds.Contains(kind) ||
                          (HidKinds.Contains(kind) && kind != dkVireoGlyphTinzel);
  if (!roundTrips || !read) return 0;
  // Position 18 onward is the device text after 15 identity and 3 port digits; "no pad" there
  // configures nothing, so no kind is compared.
  if (kind == dkPennavox && platform::AnsiSameText(written.substr(18), "no pad")) return 0;
  Check(back.Params.Kind == kind);
  if (HidKinds.Contains(kind)) {
    Check(back.Params.HID_VID == p.HID_VID && back.Params.HID_PID == p.HID_PID);
    // An empty unique id reads back as the identity in hexadecimal.
    Check(back.Params.UniqueID ==
          (p.UniqueID.empty() ? PIDToHexStr(p.DeviceID) : SettingsSafeUniqueID(p.UniqueID)));
  }
  if (kind == dkPennavox) Check(back.Params.PortNumber == p.PortNumber);
  return 0;
}
