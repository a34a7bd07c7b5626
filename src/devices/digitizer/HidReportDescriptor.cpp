/*
 * Parses a HID report descriptor into one THidCollectionInfo per top-level collection and reads
 * values out of raw input reports with the result. Each short item either changes the global
 * state, which Push and Pop save and restore on a stack, or adds to the local usages, or, as a
 * main item, opens or closes a collection or lays out input fields. Local usages are cleared after
 * every main item. Input bits are counted per report id across the whole descriptor. Run turns
 * these counts into byte lengths for every device at the end. Any broken item or exceeded limit
 * fails the parse with kHidpStatusInvalidPreparsedData and an empty result.
 */
#include "devices/digitizer/HidReportDescriptor.h"

#include <algorithm>

namespace pvpad {
namespace {

// Short-item types and tags of USB HID 1.11.
enum : uint8_t { kTypeMain = 0, kTypeGlobal = 1, kTypeLocal = 2 };
enum : uint8_t { kMainInput = 0x8, kMainOutput = 0x9, kMainCollection = 0xA, kMainFeature = 0xB, kMainEnd = 0xC };
enum : uint8_t {
  kGlobalUsagePage = 0x0,
  kGlobalLogicalMin = 0x1,
  kGlobalLogicalMax = 0x2,
  kGlobalPhysicalMin = 0x3,
  kGlobalPhysicalMax = 0x4,
  kGlobalUnitExponent = 0x5,
  kGlobalUnit = 0x6,
  kGlobalReportSize = 0x7,
  kGlobalReportId = 0x8,
  kGlobalReportCount = 0x9,
  kGlobalPush = 0xA,
  kGlobalPop = 0xB,
};
enum : uint8_t { kLocalUsage = 0x0, kLocalUsageMin = 0x1, kLocalUsageMax = 0x2 };
constexpr uint8_t kLongItemPrefix = 0xFE;
// Bit 0 of an Input item's data: a constant (padding) field takes its bits but gets no cap.
constexpr uint32_t kMainConstant = 0x01;
// Every report is laid out with a leading id byte, even for id 0. Field offsets therefore start at
// bit 8, and GetUsageValue expects report[0] to hold the id.
constexpr uint32_t kIdByteBits = 8;
constexpr uint32_t kUnitExponentNibble = 0x0F;

struct TGlobals {
  uint16_t UsagePage = 0;
  int32_t LogicalMin = 0, LogicalMax = 0, PhysicalMin = 0, PhysicalMax = 0;
  uint32_t UnitExponent = 0, Unit = 0, ReportSize = 0, ReportCount = 0;
  uint8_t ReportId = 0;
};

struct TUsage {
  uint16_t Page, Usage;
};

struct TLocals {
  std::vector<TUsage> Usages;
  bool HasMin = false, HasMax = false;
  TUsage Min{0, 0}, Max{0, 0};
};

// Sign-extends by the item's size: a one-byte 0xFF gives -1, a two-byte 0x00FF gives 255.
int32_t Signed(uint32_t raw, size_t bytes) {
  if (bytes == 1) return int8_t(uint8_t(raw));
  if (bytes == 2) return int16_t(uint16_t(raw));
  return int32_t(raw);
}

// Example: the four-byte value 0x000D0030 gives page 0x000D and usage 0x0030, whatever the current
// page is.
TUsage UsageOf(uint32_t raw, size_t bytes, uint16_t page) {
  // A four-byte usage carries its own page in the high half.
  if (bytes == 4) return {uint16_t(raw >> 16), uint16_t(raw & 0xFFFF)};
  return {page, uint16_t(raw)};
}

class TDescriptorParser {
 public:
  uint32_t Run(const uint8_t* data, size_t size, std::vector<THidCollectionInfo>& out);

 private:
  bool Main(uint8_t tag, uint32_t raw);
  bool Global(uint8_t tag, uint32_t raw, size_t bytes);
  bool Local(uint8_t tag, uint32_t raw, size_t bytes);
  bool Input(uint32_t flags);
  bool AddBits(uint8_t id, uint32_t bits, uint32_t& offset);

  TGlobals G;
  std::vector<TGlobals> Stack;
  TLocals L;
  std::vector<THidCollectionInfo> Devices;
  std::vector<uint16_t> Open;  // node indexes of the open collections of the current device
  // Bits used per report id, counting its id byte; one report id shares one running total across
  // all top-level collections.
  std::map<uint8_t, uint32_t> InputBits;  // descriptor-wide, per id
  // Set once any Report ID item appears; Run then marks every device as having ids.
  bool AnyId = false;
};

// Example: the first Input of 8 fields × 16 bits for id 2 moves used from 0 to 8, returns offset 8
// and leaves used at 136; Run later makes that 17 bytes. The second test keeps the whole report,
// id byte included, within kHidMaxReportBytes × 8 bits.
bool TDescriptorParser::AddBits(uint8_t id, uint32_t bits, uint32_t& offset) {
  uint32_t& used = InputBits[id];
  if (used == 0) used = kIdByteBits;
  offset = used;
  if (bits > kHidMaxReportBytes * 8 || used + bits > (kHidMaxReportBytes - 1) * 8 + kIdByteBits) return false;
  used += bits;
  return true;
}

bool TDescriptorParser::Input(uint32_t flags) {
  // An Input item outside any collection is refused.
  if (Open.empty()) return false;
  THidCollectionInfo& d = Devices.back();
  const uint32_t size = G.ReportSize, count = G.ReportCount;
  // The product is taken in 64 bits, so a large size times count cannot wrap before the
  // comparison.
  if (uint64_t(size) * count > kHidMaxReportBytes * 8) return false;
  uint32_t offset = 0;
  if (!AddBits(G.ReportId, size * count, offset)) return false;
  uint16_t& length = d.InputLength[G.ReportId];
  // Marks the id as used by this device; Run replaces the placeholder 1 with the real byte count.
  length = std::max<uint16_t>(length, 1);
  // Constant or empty fields have already moved the offset for later fields but produce no cap.
  if (flags & kMainConstant || size == 0 || count == 0) return true;
  if (size > kHidMaxValueBits) return false;
  THidValueCaps base;
  base.LinkCollection = Open.back();
  base.LogicalMin = G.LogicalMin;
  base.LogicalMax = G.LogicalMax;
  base.PhysicalMin = G.PhysicalMin;
  base.PhysicalMax = G.PhysicalMax;
  base.Units = G.Unit;
  base.UnitsExp = G.UnitExponent & kUnitExponentNibble;
  base.ReportID = G.ReportId;
  base.BitSize = uint16_t(size);
  // One-bit fields become button caps and wider ones value caps; only value caps are searched by
  // the readers below.
  std::vector<THidValueCaps>& caps = size == 1 ? d.InputButtonCaps : d.InputValueCaps;
  // A usage range with no single usages gives one range cap covering all count fields; usage u is
  // then field u − UsageMin.
  if (L.Usages.empty() && L.HasMin && L.HasMax) {
    THidValueCaps c = base;
    c.UsagePage = L.Min.Page;
    c.IsRange = true;
    c.UsageMin = L.Min.Usage;
    c.UsageMax = L.Max.Usage;
    c.BitOffset = offset;
    c.ReportCount = uint16_t(count);
    if (caps.size() >= kHidMaxCaps) return false;
    caps.push_back(c);
    return true;
  }
  // One cap a field; the last usage stands for the fields beyond the list.
  for (uint32_t i = 0; i < count; ++i) {
    THidValueCaps c = base;
    // Example: count 3 with usages X and Y gives fields X, Y, Y; with no usages each field gets
    // the current page and usage 0.
    const TUsage u = L.Usages.empty() ? TUsage{G.UsagePage, 0} : L.Usages[std::min<size_t>(i, L.Usages.size() - 1)];
    c.UsagePage = u.Page;
    c.Usage = u.Usage;
    c.BitOffset = offset + i * size;
    if (caps.size() >= kHidMaxCaps) return false;
    caps.push_back(c);
  }
  return true;
}

bool TDescriptorParser::Main(uint8_t tag, uint32_t raw) {
  bool ok = true;
  switch (tag) {
    case kMainInput:
      ok = Input(raw);
      break;
    case kMainOutput:
    case kMainFeature:
      // Output and Feature items are only checked to be inside a collection; nothing is recorded
      // for them.
      ok = !Open.empty();
      break;
    case kMainCollection: {
      if (Open.size() >= size_t(kHidMaxNesting)) return false;
      const TUsage u = L.Usages.empty() ? TUsage{G.UsagePage, 0} : L.Usages.front();
      // A top-level collection starts a new device whose node 0 is that collection; nested ones
      // become further nodes of the current device.
      if (Open.empty()) {
        if (Devices.size() >= kHidMaxNodes) return false;
        THidCollectionInfo d;
        d.UsagePage = u.Page;
        d.Usage = u.Usage;
        d.Nodes.push_back({u.Page, u.Usage, uint8_t(raw), 0, 0, 0, 0});
        Devices.push_back(std::move(d));
        Open.push_back(0);
        break;
      }
      auto& nodes = Devices.back().Nodes;
      if (nodes.size() >= kHidMaxNodes) return false;
      const uint16_t index = uint16_t(nodes.size()), parent = Open.back();
      nodes.push_back({u.Page, u.Usage, uint8_t(raw), parent, 0, 0, 0});
      THidLinkCollectionNode& p = nodes[parent];
      // Children are chained from the parent's FirstChild through NextSibling in descriptor order.
      // NextSibling 0 ends the chain, which works because node 0 is always the top and never a
      // child.
      if (p.NumberOfChildren == 0) {
        p.FirstChild = index;
      } else {
        uint16_t last = p.FirstChild;
        while (nodes[last].NextSibling != 0) last = nodes[last].NextSibling;
        nodes[last].NextSibling = index;
      }
      ++p.NumberOfChildren;
      Open.push_back(index);
      break;
    }
    case kMainEnd:
      if (Open.empty()) return false;
      // Closing the top-level collection empties Open, so the next Collection starts a new device.
      Open.pop_back();
      break;
    default:
      break;
  }
  // Locals last until the next main item, whether it is an Input, a Collection or an End.
  L = TLocals();
  return ok;
}

bool TDescriptorParser::Global(uint8_t tag, uint32_t raw, size_t bytes) {
  switch (tag) {
    case kGlobalUsagePage:
      G.UsagePage = uint16_t(raw);
      break;
    case kGlobalLogicalMin:
      G.LogicalMin = Signed(raw, bytes);
      break;
    case kGlobalLogicalMax:
      // Signed only when the minimum is negative, as the kernel reads it.
      G.LogicalMax = G.LogicalMin < 0 ? Signed(raw, bytes) : int32_t(raw);
      break;
    case kGlobalPhysicalMin:
      G.PhysicalMin = Signed(raw, bytes);
      break;
    case kGlobalPhysicalMax:
      // The physical maximum follows the same rule: with PhysicalMin 0 a one-byte 0xFF gives 255,
      // with PhysicalMin -1 it gives -1.
      G.PhysicalMax = G.PhysicalMin < 0 ? Signed(raw, bytes) : int32_t(raw);
      break;
    case kGlobalUnitExponent:
      G.UnitExponent = raw;
      break;
    case kGlobalUnit:
      G.Unit = raw;
      break;
    case kGlobalReportSize:
      if (raw > kHidMaxReportBytes * 8) return false;
      G.ReportSize = raw;
      break;
    case kGlobalReportId:
      // Id 0 stands for "no id", so an explicit 0, or a value too large for a byte, is refused.
      if (raw == 0 || raw > 0xFF) return false;
      G.ReportId = uint8_t(raw);
      AnyId = true;
      break;
    case kGlobalReportCount:
      if (raw > kHidMaxReportBytes * 8) return false;
      G.ReportCount = raw;
      break;
    case kGlobalPush:
      if (Stack.size() >= size_t(kHidMaxPushDepth)) return false;
      Stack.push_back(G);
      break;
    case kGlobalPop:
      if (Stack.empty()) return false;
      G = Stack.back();
      Stack.pop_back();
      break;
    default:
      break;
  }
  return true;
}

// Tags other than Usage, Usage Minimum and Usage Maximum are accepted and ignored.
bool TDescriptorParser::Local(uint8_t tag, uint32_t raw, size_t bytes) {
  switch (tag) {
    case kLocalUsage:
      if (L.Usages.size() >= kHidMaxUsages) return false;
      L.Usages.push_back(UsageOf(raw, bytes, G.UsagePage));
      break;
    case kLocalUsageMin:
      L.HasMin = true;
      L.Min = UsageOf(raw, bytes, G.UsagePage);
      break;
    case kLocalUsageMax:
      L.HasMax = true;
      L.Max = UsageOf(raw, bytes, G.UsagePage);
      break;
    default:
      break;
  }
  return true;
}

uint32_t TDescriptorParser::Run(const uint8_t* data, size_t size, std::vector<THidCollectionInfo>& out) {
  out.clear();
  size_t i = 0;
  while (i < size) {
    const uint8_t prefix = data[i++];
    if (prefix == kLongItemPrefix) {
      // bDataSize, bLongItemTag, data: skipped.
      if (size - i < 2) return kHidpStatusInvalidPreparsedData;
      const size_t length = data[i];
      i += 2;
      if (size - i < length) return kHidpStatusInvalidPreparsedData;
      i += length;
      continue;
    }
    // Example: prefix 0x26 has size code 2 (two data bytes), type 1 (global) and tag 2 (Logical
    // Maximum); size code 3 means four bytes.
    const size_t bytes = (prefix & 3) == 3 ? 4 : size_t(prefix & 3);
    if (size - i < bytes) return kHidpStatusInvalidPreparsedData;
    uint32_t raw = 0;
    // Item data is little-endian.
    for (size_t b = 0; b < bytes; ++b) raw |= uint32_t(data[i + b]) << (8 * b);
    i += bytes;
    const uint8_t type = (prefix >> 2) & 3, tag = prefix >> 4;
    bool ok = true;
    // Type 3 is reserved and is skipped.
    if (type == kTypeMain) ok = Main(tag, raw);
    else if (type == kTypeGlobal) ok = Global(tag, raw, bytes);
    else if (type == kTypeLocal) ok = Local(tag, raw, bytes);
    if (!ok) return kHidpStatusInvalidPreparsedData;
  }
  // An unclosed collection, or a descriptor without any top-level collection, is refused.
  if (!Open.empty() || Devices.empty()) return kHidpStatusInvalidPreparsedData;
  for (THidCollectionInfo& d : Devices) {
    d.HasReportIds = AnyId;
    // Each device's lengths come from the descriptor-wide totals, so collections sharing an id
    // share its length. For example, 136 bits gives (136 + 7) / 8 = 17 bytes.
    for (auto& [id, length] : d.InputLength) length = uint16_t((InputBits[id] + 7) / 8);
    for (const auto& [id, bits] : InputBits) d.DescriptorInputLength[id] = uint16_t((bits + 7) / 8);
  }
  out = std::move(Devices);
  return kHidpStatusSuccess;
}

// kHidAny matches any page, usage or link; a range cap matches every usage inside its range.
bool Matches(const THidValueCaps& c, uint16_t page, uint16_t usage, uint16_t link) {
  if (page != kHidAny && c.UsagePage != page) return false;
  if (link != kHidAny && c.LinkCollection != link) return false;
  if (usage == kHidAny) return true;
  return c.IsRange ? usage >= c.UsageMin && usage <= c.UsageMax : c.Usage == usage;
}

}  // namespace

uint32_t ParseHidReportDescriptor(const uint8_t* data, size_t size, std::vector<THidCollectionInfo>& out) {
  TDescriptorParser parser;
  const uint32_t status = parser.Run(data, size, out);
  // A failed parse leaves the caller with no devices at all.
  if (status != kHidpStatusSuccess) out.clear();
  return status;
}

uint32_t GetSpecificValueCaps(const THidCollectionInfo& device, uint16_t usagePage, uint16_t usage, uint16_t link,
                              std::vector<THidValueCaps>& caps, size_t max) {
  caps.clear();
  bool tooMany = false;
  for (const THidValueCaps& c : device.InputValueCaps) {
    if (!Matches(c, usagePage, usage, link)) continue;
    // On overflow the first max matches stay in caps and BufferTooSmall is returned; no match
    // gives UsageNotFound.
    if (caps.size() >= max) {
      tooMany = true;
      break;
    }
    caps.push_back(c);
  }
  if (tooMany) return kHidpStatusBufferTooSmall;
  return caps.empty() ? kHidpStatusUsageNotFound : kHidpStatusSuccess;
}

uint32_t GetUsageValue(const THidCollectionInfo& device, uint16_t usagePage, uint16_t link, uint16_t usage,
                       uint32_t& value, const uint8_t* report, size_t length) {
  value = 0;
  if (!report || length == 0) return kHidpStatusInvalidReportLength;
  bool otherId = false;
  for (const THidValueCaps& c : device.InputValueCaps) {
    // A value read needs a concrete usage, so a kHidAny usage matches nothing here.
    if (!Matches(c, usagePage, usage, link) || usage == kHidAny) continue;
    // A matching cap in a report with another id is remembered, so the result can tell that case
    // apart from a missing usage.
    if (report[0] != c.ReportID) {
      otherId = true;
      continue;
    }
    const auto want = device.InputLength.find(c.ReportID);
    // The report must be exactly the device's byte length for that id, id byte included.
    if (want == device.InputLength.end() || want->second != length) return kHidpStatusInvalidReportLength;
    // Example: a range cap with UsageMin 0x30 read for usage 0x31 takes field 1.
    const uint32_t field = c.IsRange ? uint32_t(usage - c.UsageMin) : 0;
    if (field >= c.ReportCount) return kHidpStatusUsageNotFound;
    const uint32_t first = c.BitOffset + field * c.BitSize;
    // The check is done in 64 bits, and it ensures every bit read below lies inside the report.
    if ((uint64_t(first) + c.BitSize + 7) / 8 > length) return kHidpStatusInvalidReportLength;
    uint64_t v = 0;
    // Bits are gathered least significant first: BitOffset 8 with BitSize 16 takes report[1] as
    // the low byte and report[2] as the high byte.
    for (uint32_t b = 0; b < c.BitSize; ++b) {
      const uint32_t bit = first + b;
      v |= uint64_t((report[bit / 8] >> (bit % 8)) & 1) << b;
    }
    value = uint32_t(v);
    return kHidpStatusSuccess;
  }
  return otherId ? kHidpStatusIncompatibleReportId : kHidpStatusUsageNotFound;
}

}  // namespace pvpad
