// The virtual tablet's file: any text is refused with the layer's error or
// gives a tablet whose axes and rates the layer can serve, and a play of a
// short script on it stays inside its axes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VirtualTablet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const pvwintab::TVirtualTabletConfig c = pvwintab::ParseVirtualTablet(text, "/folder");
    if (c.XMax <= c.XMin || c.YMax <= c.YMin) std::abort();
    if (c.PressureMin < 0 || c.PressureMax > 65535 || c.PressureMax < c.PressureMin) std::abort();
    if (c.UnitsX > WT_TU_CENTIMETERS || c.UnitsY > WT_TU_CENTIMETERS) std::abort();
    const uint32_t rate = pvwintab::SamplingRate(c);
    if (rate < 1 || rate > 1000) std::abort();
    static const auto script =
        pvpad::virt::ParseStrokeScript("pen down\nmove 0 0 1000 0\nmove 10000 10000 0 20\npen up\n").Script;
    for (const pvwintab::TRawSample& s : pvwintab::SampleScript(script, c)) {
      if (s.X < c.XMin || s.X > c.XMax || s.Y < c.YMin || s.Y > c.YMax) std::abort();
      if (s.Pressure > static_cast<uint32_t>(c.PressureMax)) std::abort();
    }
  } catch (const pvwintab::TWintabError&) {
  }
  return 0;
}
