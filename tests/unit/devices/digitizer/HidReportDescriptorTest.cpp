// The descriptor reader against descriptors worked out by hand from USB HID
// 1.11's short items and the kernel's reading of signed limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/digitizer/HidReportDescriptor.h"
#include "devices/digitizer/HidTablet.h"

namespace pvpad {
namespace {

// Keeps only hex digits, so spaces and line joins are ignored, then turns each pair into a byte. A
// lone trailing digit is dropped, and an empty string gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Report id 2: tip, in range; X 0..20000 over 2540 x 10^-2 cm; Y 0..10000 over 1270; pressure 0..1023.
const char* const kFixture =
    "05 0D 09 02 A1 01 85 02 09 20 A1 00 09 42 09 32 15 00 25 01 75 01 95 02 81 02"
    "95 06 81 03 05 01 09 30 26 20 4E 35 00 46 EC 09 55 0E 65 11 75 10 95 01 81 02"
    "09 31 26 10 27 46 F6 04 81 02 05 0D 09 30 26 FF 03 45 00 55 00 65 00 81 02 C0 C0";

// Parses the hex and checks the returned status against want, printing the hex on a mismatch. The
// collections are returned whatever the status, so the malformed cases can call it only for its
// check.
std::vector<THidCollectionInfo> Parse(const std::string& hex, uint32_t want = kHidpStatusSuccess) {
  const auto d = Bytes(hex);
  std::vector<THidCollectionInfo> out;
  EXPECT_EQ(ParseHidReportDescriptor(d.data(), d.size(), out), want) << hex;
  return out;
}

// Returns the first input value cap with this usage page and usage, or nullptr. The callers assert
// on the result before using it.
const THidValueCaps* Cap(const THidCollectionInfo& d, uint16_t page, uint16_t usage) {
  for (const auto& c : d.InputValueCaps)
    if (c.UsagePage == page && c.Usage == usage) return &c;
  return nullptr;
}

// One report id and nested collections give two nodes. Node 0 is the application collection (type
// 1) and node 1 is its only child, a physical collection (type 0) with no siblings.
TEST(HidReportDescriptor, TheFixtureGivesItsNodesCapsLengthAndValues) {
  const auto devices = Parse(kFixture);
  ASSERT_EQ(devices.size(), 1u);
  const THidCollectionInfo& d = devices[0];
  EXPECT_EQ(d.UsagePage, 0x0D);
  EXPECT_EQ(d.Usage, 0x02);
  ASSERT_EQ(d.Nodes.size(), 2u);
  EXPECT_EQ(d.Nodes[0].LinkUsagePage, 0x0D);
  EXPECT_EQ(d.Nodes[0].LinkUsage, 0x02);
  EXPECT_EQ(d.Nodes[0].CollectionType, 1);
  EXPECT_EQ(d.Nodes[0].FirstChild, 1);
  EXPECT_EQ(d.Nodes[0].NumberOfChildren, 1);
  EXPECT_EQ(d.Nodes[1].LinkUsagePage, 0x0D);
  EXPECT_EQ(d.Nodes[1].LinkUsage, 0x20);
  EXPECT_EQ(d.Nodes[1].CollectionType, 0);
  EXPECT_EQ(d.Nodes[1].Parent, 0);
  EXPECT_EQ(d.Nodes[1].NextSibling, 0);
  EXPECT_EQ(d.Nodes[1].NumberOfChildren, 0);

  struct TWant {
    uint16_t page, usage;
    int32_t lmin, lmax, pmin, pmax;
    uint32_t units, exp, offset;
  };
  // The three values are 16 bits each and come one after another at bit offsets 16, 32 and 48. So
  // the report ends at bit 64, which is the 8-byte input length checked below. The first 16 bits
  // are the id byte plus the tip and in-range bits with their padding. Exponent 14 with units 0x11
  // is the fixture's 10^-2 cm.
  for (const TWant& w : {TWant{1, 0x30, 0, 20000, 0, 2540, 0x11, 14, 16}, TWant{1, 0x31, 0, 10000, 0, 1270, 0x11, 14, 32},
                         TWant{0x0D, 0x30, 0, 1023, 0, 0, 0, 0, 48}}) {
    const THidValueCaps* c = Cap(d, w.page, w.usage);
    ASSERT_NE(c, nullptr) << w.usage;
    EXPECT_EQ(c->LogicalMin, w.lmin);
    EXPECT_EQ(c->LogicalMax, w.lmax);
    EXPECT_EQ(c->PhysicalMin, w.pmin);
    EXPECT_EQ(c->PhysicalMax, w.pmax);
    EXPECT_EQ(c->Units, w.units);
    EXPECT_EQ(c->UnitsExp, w.exp);
    EXPECT_EQ(c->ReportID, 2);
    EXPECT_EQ(c->BitOffset, w.offset);
    EXPECT_EQ(c->BitSize, 16);
    EXPECT_EQ(c->LinkCollection, 1);
  }
  // Tip and in range are buttons, not values.
  EXPECT_EQ(d.InputValueCaps.size(), 3u);
  // Input lengths are kept per report id, and the length counts the id byte.
  EXPECT_EQ(d.InputButtonCaps.size(), 2u);
  EXPECT_EQ(d.InputLength.at(2), 8);

  // An 8-byte report for id 2. X comes back as 10000, half of its logical 20000.
  const auto report = Bytes("02 03 10 27 88 13 00 02");
  uint32_t x = 0, y = 0, p = 0;
  EXPECT_EQ(GetUsageValue(d, 1, 1, 0x30, x, report.data(), report.size()), kHidpStatusSuccess);
  EXPECT_EQ(GetUsageValue(d, 1, 1, 0x31, y, report.data(), report.size()), kHidpStatusSuccess);
  EXPECT_EQ(GetUsageValue(d, 0x0D, 1, 0x30, p, report.data(), report.size()), kHidpStatusSuccess);
  EXPECT_EQ(x, 10000u);
  EXPECT_EQ(y, 5000u);
  EXPECT_EQ(p, 512u);
  // A report of another length or id is refused, nothing read past it.
  EXPECT_EQ(GetUsageValue(d, 1, 1, 0x30, x, report.data(), 7), kHidpStatusInvalidReportLength);
  // The same bytes with id 3, which this collection does not have.
  const auto other = Bytes("03 03 10 27 88 13 00 02");
  EXPECT_EQ(GetUsageValue(d, 1, 1, 0x30, x, other.data(), other.size()), kHidpStatusIncompatibleReportId);

  std::vector<THidValueCaps> caps;
  // Three value caps fit in a limit of 256 but not in 2. A page with no caps reports that the
  // usage was not found rather than returning an empty success.
  EXPECT_EQ(GetSpecificValueCaps(d, kHidAny, kHidAny, kHidAny, caps, 256), kHidpStatusSuccess);
  EXPECT_EQ(caps.size(), 3u);
  EXPECT_EQ(GetSpecificValueCaps(d, kHidAny, kHidAny, kHidAny, caps, 2), kHidpStatusBufferTooSmall);
  EXPECT_EQ(GetSpecificValueCaps(d, 0x09, kHidAny, kHidAny, caps, 256), kHidpStatusUsageNotFound);
}

// Variants of the fixture: what the reader makes of each.
struct TVariant {
  // Label given to SCOPED_TRACE.
  const char* name;
  std::string hex;
  // Expected number of top-level collections.
  size_t devices;
  // Expected HasReportIds of the first collection.
  bool ids;
  uint16_t inputLength;  // of the first device's first id
};

// The fixture's physical collection, taken from its first inner usage through its closing C0. It
// has no application wrapper and no report id, so each variant can wrap it.
const std::string kPenBody =
    "09 20 A1 00 09 42 09 32 15 00 25 01 75 01 95 02 81 02 95 06 81 03 05 01 09 30 26 20 4E 35 00 46 EC 09 55 0E 65 11"
    " 75 10 95 01 81 02 09 31 26 10 27 46 F6 04 81 02 05 0D 09 30 26 FF 03 45 00 55 00 65 00 81 02 C0";

// Each variant should parse to the stated device count and id flag, with the first input length
// still 8.
TEST(HidReportDescriptor, VariantsGiveTheirDevicesAndLengths) {
  const std::vector<TVariant> cases = {
      {"no report ids: a 0 prepended", "05 0D 09 02 A1 01 " + kPenBody + " C0", 1, false, 8},
      {"pen and touch: two devices", std::string(kFixture) +
                                         " 05 0D 09 04 A1 01 85 03 09 22 A1 02 09 42 15 00 25 01 75 01 95 01 81 02"
                                         " 95 07 81 03 05 01 09 30 26 FF 0F 75 10 95 01 81 02 C0 C0",
       2, true, 8},
      {"long item skipped", "FE 02 10 AA BB " + std::string(kFixture), 1, true, 8},
      {"push and pop restore the page", "05 0D 09 02 A1 01 85 02 A4 05 01 B4 " + kPenBody + " C0", 1, true, 8},
  };
  for (const TVariant& v : cases) {
    SCOPED_TRACE(v.name);
    const auto devices = Parse(v.hex);
    ASSERT_EQ(devices.size(), v.devices);
    EXPECT_EQ(devices[0].HasReportIds, v.ids);
    ASSERT_FALSE(devices[0].InputLength.empty());
    // Takes whichever entry of the first device's InputLength comes first.
    EXPECT_EQ(devices[0].InputLength.begin()->second, v.inputLength);
  }
}

TEST(HidReportDescriptor, MalformedDescriptorsFailWithoutACrash) {
  std::string deep;
  // Opens one more collection than kHidMaxNesting allows.
  for (int i = 0; i < kHidMaxNesting + 1; ++i) deep += "A1 00 ";
  std::string pops = "05 01 B4";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated item", "05 0D 09 02 A1 01 26 20"},
      {"collection never closed", "05 0D 09 02 A1 01 09 20 A1 00 C0"},
      {"end without a collection", "C0"},
      {"input outside a collection", "75 08 95 01 81 02"},
      {"nesting too deep", deep},
      {"pop without push", "05 0D 09 02 A1 01 B4 C0"},
      {"report id 0", "05 0D 09 02 A1 01 85 00 C0"},
      {"value wider than 32 bits", "05 0D 09 02 A1 01 09 30 75 28 95 01 81 02 C0"},
      {"report larger than 4096 bytes", "05 0D 09 02 A1 01 09 30 75 20 96 01 04 81 02 C0"},
      {"long item cut short", "FE 10 00 01 02"},
      {"empty", ""},
  };
  // Each malformed case must fail with kHidpStatusInvalidPreparsedData; finishing the loop shows
  // none of them crashed.
  for (const auto& [name, hex] : cases) {
    SCOPED_TRACE(name);
    Parse(hex, kHidpStatusInvalidPreparsedData);
  }
}

TEST(HidReportDescriptor, LimitsAreSignedAsTheKernelReadsThem) {
  // With a negative minimum the maximum is read signed too; with a minimum
  // of 0 the maximum FF is 255.
  const auto negative = Parse("05 01 09 02 A1 01 09 30 15 81 25 7F 35 81 45 7F 75 08 95 01 81 02 C0");
  ASSERT_EQ(negative.size(), 1u);
  ASSERT_EQ(negative[0].InputValueCaps.size(), 1u);
  EXPECT_EQ(negative[0].InputValueCaps[0].LogicalMin, -127);
  EXPECT_EQ(negative[0].InputValueCaps[0].LogicalMax, 127);
  EXPECT_EQ(negative[0].InputValueCaps[0].PhysicalMin, -127);
  const auto unsignedMax = Parse("05 01 09 02 A1 01 09 30 15 00 25 FF 75 08 95 01 81 02 C0");
  EXPECT_EQ(unsignedMax[0].InputValueCaps[0].LogicalMax, 255);
  // Here the minimum is negative, so the same maximum byte is read signed as -1 rather than 255.
  const auto signedMax = Parse("05 01 09 02 A1 01 09 30 15 FF 25 FF 75 08 95 01 81 02 C0");
  EXPECT_EQ(signedMax[0].InputValueCaps[0].LogicalMax, -1);
}

// Dots per inch: logical range / (physical extent x 10^exponent [/ 2.54 for cm]).
TEST(HidAxisDpi, UnitsAndExponentsGiveTheResolution) {
  struct TCase {
    const char* name;
    int32_t lmax, pmax;
    uint32_t units, exp;
    int32_t dpi;
  };
  const TCase cases[] = {
      {"cm, -2: 20000 over 25.4 cm", 20000, 2540, 0x11, 14, 2000},
      {"cm, -2: 10000 over 12.7 cm", 10000, 1270, 0x11, 14, 2000},
      {"cm, -3: 20000 over 25.4 cm", 20000, 25400, 0x11, 13, 2000},
      {"inches, -3: 10000 over 5 in", 10000, 5000, 0x13, 13, 2000},
      {"inches, 0: 3000 over 3 in", 3000, 3, 0x13, 0, 1000},
      {"other exponent counts as 1", 3000, 3, 0x13, 12, 1000},
      {"truncated: 1000 over 3 in", 1000, 3, 0x13, 0, 333},
      {"extent 0 skipped", 20000, 0, 0x11, 14, 0},
      {"logical 0x7FFF skipped", 0x7FFF, 2540, 0x11, 14, 0},
  };
  // Only the maximum, extent, units and exponent are set. The rest of caps stays
  // default-constructed. Worked case: 2540 with exponent -2 is 25.4 cm, which is 10 in, and 20000
  // / 10 gives 2000 dpi. The truncated case gives 1000 / 3 = 333.
  for (const TCase& c : cases) {
    THidValueCaps caps;
    caps.LogicalMax = c.lmax;
    caps.PhysicalMax = c.pmax;
    caps.Units = c.units;
    caps.UnitsExp = c.exp;
    EXPECT_EQ(HidAxisDpi(caps), c.dpi) << c.name;
  }
}

// The stylus search over parsed devices: the first stylus collection with
// all three values wins.
TEST(HidStylusSearch, FirstStylusWinsAndIncompleteOnesAreSkipped) {
  // Wraps the first parsed collection in a snapshot with fixed vendor and product ids. out.at(0)
  // throws if parsing found no collection.
  const auto snapshot = [](const std::string& hex) {
    THidDeviceSnapshot s;
    s.VendorID = 0x056A;
    s.ProductID = 0x1001;
    const auto d = Bytes(hex);
    std::vector<THidCollectionInfo> out;
    EXPECT_EQ(ParseHidReportDescriptor(d.data(), d.size(), out), kHidpStatusSuccess);
    s.Info = out.at(0);
    return s;
  };
  // Accepts every device, so only the collections decide.
  const auto any = [](const THidDeviceSnapshot&) { return true; };
  // Two styluses: the second one's X maximum is 30000; the first's stands.
  const std::string second =
      "09 20 A1 00 05 01 09 30 26 30 75 35 00 46 EC 09 55 0E 65 11 75 10 95 01 81 02 09 31 26 10 27 46 F6 04 81 02"
      " 05 0D 09 30 26 FF 00 45 00 55 00 65 00 81 02 C0";
  // ValueNode 1 is the first physical collection, and its maxima and 2000 dpi on both axes win
  // over the second stylus.
  auto two = FindHidStylus({snapshot("05 0D 09 02 A1 01 85 02 " + kPenBody + " " + second + " C0")}, any);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->PhysMaxX, 20000);
  EXPECT_EQ(two->ValueNode, 1);
  EXPECT_EQ(two->MaxPressure, 1023);
  EXPECT_EQ(two->XDPI, 2000);
  EXPECT_EQ(two->YDPI, 2000);
  // A nested stylus (inside a logical collection) is found below node 0's child.
  auto nested = FindHidStylus({snapshot("05 0D 09 02 A1 01 85 02 09 01 A1 02 " + kPenBody + " C0 C0")}, any);
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(nested->ValueNode, 2);
  // Pressure 255: found, and its maximum is 255.
  auto p255 = FindHidStylus({snapshot("05 0D 09 02 A1 01 85 02 " + second + " C0")}, any);
  ASSERT_TRUE(p255.has_value());
  EXPECT_EQ(p255->MaxPressure, 255);
  // Only one collection (no physical stylus): none.
  EXPECT_FALSE(FindHidStylus({snapshot("05 0D 09 02 A1 01 09 30 26 FF 03 75 10 95 01 81 02 C0")}, any));
  // A device the caller does not accept is not looked at.
  EXPECT_FALSE(FindHidStylus({snapshot(kFixture)}, [](const THidDeviceSnapshot&) { return false; }));
}

}  // namespace
}  // namespace pvpad
