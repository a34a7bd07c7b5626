#pragma once
// Our reading of a HID report descriptor, in the shape the Windows HID parser
// gives: one device per top-level collection, its link-collection nodes and
// its input value and button capabilities, read back from reports.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace pvpad {

// Status codes as the Windows HID parser has them.
inline constexpr uint32_t kHidpStatusSuccess = 0x00110000;
inline constexpr uint32_t kHidpStatusInvalidPreparsedData = 0xC0110001;
inline constexpr uint32_t kHidpStatusInvalidReportLength = 0xC0110003;
inline constexpr uint32_t kHidpStatusUsageNotFound = 0xC0110004;
inline constexpr uint32_t kHidpStatusBufferTooSmall = 0xC0110007;
inline constexpr uint32_t kHidpStatusIncompatibleReportId = 0xC011000A;

inline constexpr uint8_t kHidCollectionPhysical = 0, kHidCollectionApplication = 1;
// Any link collection, usage page or usage in the queries.
inline constexpr uint16_t kHidAny = 0;

// Bounds of what a descriptor may ask for; beyond them parsing fails.
inline constexpr int kHidMaxNesting = 16;
inline constexpr int kHidMaxPushDepth = 8;
inline constexpr size_t kHidMaxNodes = 256;
inline constexpr size_t kHidMaxCaps = 1024;
inline constexpr size_t kHidMaxUsages = 256;
inline constexpr uint32_t kHidMaxValueBits = 32;
inline constexpr uint32_t kHidMaxReportBytes = 4096;

struct THidLinkCollectionNode {
  uint16_t LinkUsagePage = 0, LinkUsage = 0;
  uint8_t CollectionType = 0;
  uint16_t Parent = 0, FirstChild = 0, NextSibling = 0, NumberOfChildren = 0;
};

struct THidValueCaps {
  uint16_t UsagePage = 0;
  bool IsRange = false;
  uint16_t Usage = 0, UsageMin = 0, UsageMax = 0;  // Usage for a single one
  uint16_t LinkCollection = 0;
  int32_t LogicalMin = 0, LogicalMax = 0, PhysicalMin = 0, PhysicalMax = 0;
  uint32_t Units = 0;
  uint32_t UnitsExp = 0;  // the raw nibble: 14 is -2
  uint8_t ReportID = 0;
  uint32_t BitOffset = 0;  // from the first bit of the report's id byte
  uint16_t BitSize = 0, ReportCount = 1;
};
// A 1-bit field: a button.
using THidButtonCaps = THidValueCaps;

// One top-level collection.
struct THidCollectionInfo {
  uint16_t UsagePage = 0, Usage = 0;
  std::vector<THidLinkCollectionNode> Nodes;  // node 0 the top one
  std::vector<THidValueCaps> InputValueCaps;
  std::vector<THidButtonCaps> InputButtonCaps;
  bool HasReportIds = false;
  // Input report length per id, the id byte included (a 0 prepended without ids),
  // of this collection and of the whole descriptor.
  std::map<uint8_t, uint16_t> InputLength, DescriptorInputLength;
};

// kHidpStatusSuccess, or a failure with `out` empty.
uint32_t ParseHidReportDescriptor(const uint8_t* data, size_t size, std::vector<THidCollectionInfo>& out);

// The input value caps of `usagePage`, `usage` and `link` (kHidAny for any),
// at most `max` of them.
uint32_t GetSpecificValueCaps(const THidCollectionInfo& device, uint16_t usagePage, uint16_t usage, uint16_t link,
                              std::vector<THidValueCaps>& caps, size_t max);
// The raw value of `usage` in `report` (its id byte first, `length` bytes).
uint32_t GetUsageValue(const THidCollectionInfo& device, uint16_t usagePage, uint16_t link, uint16_t usage,
                       uint32_t& value, const uint8_t* report, size_t length);

}  // namespace pvpad
