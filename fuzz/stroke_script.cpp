// The stroke-script parser on any text: it either fails with a line inside the
// text or gives events whose times never go back and whose values are in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/StrokeScript.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pvpad::virt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  StrokeScriptResult r = ParseStrokeScript(text);
  if (!r.Ok()) {
    Check(r.Error->Line >= 1 && r.Script.Events.empty());
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    Check(static_cast<size_t>(r.Error->Line) <= lines);
    return 0;
  }
  uint32_t last = 0;
  for (const StrokeEvent& e : r.Script.Events) {
    Check(e.TimeMs >= last);
    last = e.TimeMs;
    if (e.Kind == StrokeEventKind::Move) {
      const int32_t max = e.DeviceUnits ? kDeviceValueMax : kNormalCoordinateMax;
      Check(e.X >= 0 && e.X <= max && e.Y >= 0 && e.Y <= max && e.Pressure >= 0);
    }
    if (e.Kind == StrokeEventKind::Button) Check(e.Button >= 0 && e.Button <= kMaxButton);
  }
  return 0;
}
