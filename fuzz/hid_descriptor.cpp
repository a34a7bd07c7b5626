// The HID report-descriptor reader and the report reader on arbitrary input:
// the first byte splits the input into a descriptor and a report; no read past
// either, and every cap stays inside the report length it was built for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "devices/digitizer/HidReportDescriptor.h"

using namespace pvpad;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Byte 0: the descriptor's length (at most what follows), then the report.
  const size_t length = std::min<size_t>(data[0], size - 1);
  const std::vector<uint8_t> descriptor(data + 1, data + 1 + length);
  const std::vector<uint8_t> report(data + 1 + length, data + size);
  std::vector<THidCollectionInfo> devices;
  const uint32_t status = ParseHidReportDescriptor(descriptor.data(), descriptor.size(), devices);
  if (status != kHidpStatusSuccess) {
    if (!devices.empty()) std::abort();
    return 0;
  }
  for (const THidCollectionInfo& d : devices) {
    if (d.Nodes.empty() || d.Nodes.size() > kHidMaxNodes) std::abort();
    for (const THidLinkCollectionNode& n : d.Nodes)
      if (n.Parent >= d.Nodes.size() || n.FirstChild >= d.Nodes.size() || n.NextSibling >= d.Nodes.size())
        std::abort();
    for (const THidValueCaps& c : d.InputValueCaps) {
      const auto length = d.InputLength.find(c.ReportID);
      if (length == d.InputLength.end() || length->second > kHidMaxReportBytes) std::abort();
      if ((uint64_t(c.BitOffset) + uint64_t(c.BitSize) * c.ReportCount + 7) / 8 > length->second) std::abort();
      uint32_t value = 0;
      GetUsageValue(d, c.UsagePage, c.LinkCollection, c.IsRange ? c.UsageMin : c.Usage, value, report.data(),
                    report.size());
    }
    std::vector<THidValueCaps> caps;
    GetSpecificValueCaps(d, kHidAny, kHidAny, kHidAny, caps, 256);
  }
  return 0;
}
