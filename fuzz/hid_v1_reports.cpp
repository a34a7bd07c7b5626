// The first generation's answer parser and report-02 handler on arbitrary
// bytes: the first byte picks the size of each piece; a piece starting with
// 1 or 2 goes to the report handler, the others are answers (65 bytes,
// zero-filled). No read past the input, no key longer than 32 bytes, at most
// two frames a report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzDriverRoot.h"
#include "capture/FrameFilter.h"
#include "devices/hid/HidInputVGV1.h"
#include "driver/HidV1Keys.h"
#include "record/BioData.h"

using namespace pvpad;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DriverGlobals& g = FuzzGlobals();
  g.globBioData = std::make_unique<TBioData>();
  g.globFrameFilter = std::make_shared<TFrameFilterTransparent>(TDeviceParams{});
  TPvPadCom unloaded;
  THidInputVGV1 v1("V1FUZZ001", DriverHidV1KeyServices(), unloaded, g);
  const size_t piece = 1 + (data[0] % 80);
  size_t reports = 0;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    if (data[at] == 1 || data[at] == 2) {
      v1.OnInputReport(data + at, n);
      reports += n >= 20 ? 1 : 0;
      continue;
    }
    THIDInReport report;
    std::copy(data + at, data + at + std::min(n, THIDInReport::kSize), report.Bytes.begin());
    v1.ParseReport(report);
  }
  if (v1.ConfirmedKey().size() > 32) std::abort();
  if (g.globBioData->InputFrames.size() > 2 * reports) std::abort();
  g.globFrameFilter.reset();
  return 0;
}
