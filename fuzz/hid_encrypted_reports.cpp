// The encrypted pads' answer parser and pen-data handler on arbitrary bytes:
// the first byte picks the size of each piece; a piece starting with 3 goes
// to the pen-data handler, the others are answers (65 bytes, zero-filled).
// No read past the input, no payload past its 58 bytes, at most two frames
// a pen report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzDriverRoot.h"
#include "devices/hid/HidInputVGEncryptedM.h"
#include "devices/hid/HidInputVGV3.h"
#include "record/BioData.h"

using namespace pvpad;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DriverGlobals& g = FuzzGlobals();
  g.globBioData = std::make_unique<TBioData>();
  TPvPadCom unloaded;
  THidInputVGV3 v3("123456789", unloaded);
  THidInputVGRoamix bw(0x2A9E, "RX0000042", unloaded);
  const size_t piece = 1 + (data[0] % 80);
  size_t answers = 0, penReports = 0;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    if (data[at] == 3) {
      // The handler takes the reports of device 0 while nothing is open.
      v3.OnHIDData(0, 0, data + at, uint32_t(n));
      penReports += n >= 64 ? 1 : 0;
      continue;
    }
    THIDInReport report;
    std::copy(data + at, data + at + std::min(n, THIDInReport::kSize), report.Bytes.begin());
    v3.ParseReport(report);
    bw.ParseReport(report);
    ++answers;
  }
  if (v3.TransferRam().size() > answers * THIDInReport::kPayloadV3Size) std::abort();
  if (v3.EncryptedAesKeyChunks().size() > 65535 + THIDInReport::kPayloadV3Size) std::abort();
  if (g.globBioData->InputFrames.size() > 2 * penReports) std::abort();
  return 0;
}
