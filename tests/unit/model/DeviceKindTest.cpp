/*
 * Checks the pad-model tables and helpers against expected values. It covers kind sets as bit
 * masks, the vendor/product id to kind rules, the vendor id lists, pad id text forms, device
 * parameter and kind texts, the pad dimension rows and the device name overrides. Most tests are
 * table-driven: they loop over a Case array and tag each failure with its inputs. The pad
 * dimension tests share a fixture because the dimension table, the message sink and the digitizer
 * source are shared state that each test must start from and leave at defaults.
 */
#include <gtest/gtest.h>

#include "devices/serial/FWString.h"
#include "model/DeviceKind.h"
#include "model/DeviceNameOverride.h"
#include "model/DeviceParams.h"
#include "model/ModelTable.h"
#include "model/PID.h"
#include "model/PadDimension.h"
#include "model/VidsArray.h"
#include "platform/MessageBox.h"
#include "platform/testing/RecordingMessageSink.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// Each mask sets bit n for kind n. 0b111100 is kinds 2 to 5 and 0x3FFC0 is kinds 6 to 17. 0x3FE40
// is that set without 7 and 8, 0x3FE00 is kinds 9 to 17, and 0x3FFFF is all 18 kinds, 0 to 17.
TEST(DeviceKindSets, MembersAsNamed) {
  struct Case {
    TDeviceKindSet set;
    uint32_t mask;
  };
  const Case cases[] = {
      {WintabKinds, 0b111100},
      {HidKinds, 0x3FFC0},
      {PadHidKinds, 0x3FE40},
      {EncryptedPadKinds, 0x3FE00},
      {TinzelKinds, (1u << 11) | (1u << 12) | (1u << 14) | (1u << 15)},
      {AllDeviceKinds, 0x3FFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.set.Mask(), c.mask);
  // Contains must answer false for numbers outside 0 to 17, negatives and 255 included.
  EXPECT_FALSE(AllDeviceKinds.Contains(18));
  EXPECT_FALSE(AllDeviceKinds.Contains(-1));
  EXPECT_FALSE(AllDeviceKinds.Contains(255));
}

// The fixed cases pin the rules for the Wacom kinds. The loop then adds, for every model row, the
// expected result under each of the four vendor ids.
TEST(DeviceKindFromIds, Rules) {
  struct Case {
    uint32_t vid, pid;
    TDeviceKind kind;
  };
  std::vector<Case> cases = {
      {0x056A, 0x1001, dkWacomTabletPC}, {0x056A, 0x1002, dkWacomTabletPC},
      {0x056A, 0x00E6, dkWacomTabletPC}, {0x1B96, 0x0006, dkWacomTabletPC},
      {0x056A, 0x0062, dkWacomExternal}, {0x056A, 0x0063, dkNoDevice},
      {0x1B96, 0x0062, dkNoDevice},      {0x0000, 0x0000, dkNoDevice},
  };
  for (const TModelRow& row : kModelTable) {
    // A row on the pad vendor list resolves under the pad-only and shared vendor ids, but not
    // under the two model-side ids.
    if (row.Vendors == TModelVendorList::Pads) {
      cases.push_back({kPadOnlyVid, row.ProductId, row.Kind});
      cases.push_back({kSharedVid, row.ProductId, row.Kind});
      cases.push_back({kModelOnlyVid, row.ProductId, dkNoDevice});
      cases.push_back({kExtraModelVid, row.ProductId, dkNoDevice});
    } else {
      // A model id under a vendor of list A only is no device.
      cases.push_back({kPadOnlyVid, row.ProductId, dkNoDevice});
      // Any other row resolves under every vendor id except the pad-only one.
      cases.push_back({kSharedVid, row.ProductId, row.Kind});
      cases.push_back({kModelOnlyVid, row.ProductId, row.Kind});
      cases.push_back({kExtraModelVid, row.ProductId, row.Kind});
    }
  }
  for (const Case& c : cases)
    EXPECT_EQ(DeviceKindFromIds(c.vid, c.pid), c.kind) << std::hex << c.vid << "/" << c.pid;
}

// Product ids must be distinct so that an id pair picks one row, and the Tinzel kind has no row.
// The shared vendor id must be valid in both the pad and the model list.
TEST(ModelTable, NineDistinctProductIdsAndNoTinzel) {
  for (size_t i = 0; i < kModelTable.size(); ++i) {
    EXPECT_NE(kModelTable[i].Kind, dkVireoGlyphTinzel);
    for (size_t j = i + 1; j < kModelTable.size(); ++j) EXPECT_NE(kModelTable[i].ProductId, kModelTable[j].ProductId);
  }
  EXPECT_TRUE(PadVids().IsValid(kSharedVid));
  EXPECT_TRUE(ModelVids().IsValid(kSharedVid));
}

// Runs last in its binary's order of mutation: the added id stays for the process.
TEST(DeviceKindFromIds, AddedVendorIdKnowsEveryProductId) {
  constexpr uint32_t vid = 0x4321;
  // Before it is added, the new vendor id resolves no product id at all.
  for (const TModelRow& row : kModelTable) EXPECT_EQ(DeviceKindFromIds(vid, row.ProductId), dkNoDevice);
  ASSERT_TRUE(AddPadVendorId(vid));
  // After AddPadVendorId, every row resolves under the new id, model-list rows as well as pad-list
  // rows.
  for (const TModelRow& row : kModelTable) EXPECT_EQ(DeviceKindFromIds(vid, row.ProductId), row.Kind);
  // Added to list A and B: the Wacom rules still win over it.
  ASSERT_TRUE(AddPadVendorId(0x056A));
  EXPECT_EQ(DeviceKindFromIds(0x056A, 0x0062), dkWacomExternal);
}

// Ids 1000 up to 1000 + kCapacity - 1 fill the list. Add then returns false and the refused id is
// not stored, while the last accepted id is still found.
TEST(VidsArray, FullListRefusesInsteadOfOverflowing) {
  TVidsArray list;
  for (int i = 0; i < TVidsArray::kCapacity; ++i) ASSERT_TRUE(list.Add(1000 + i));
  EXPECT_FALSE(list.Add(5));
  EXPECT_FALSE(list.IsValid(5));
  EXPECT_TRUE(list.IsValid(1000 + TVidsArray::kCapacity - 1));
}

TEST(PidTexts, Forms) {
  const TPadId pid{1, 22, 0, 255, 7};
  // The decimal form pads each of the five fields to three digits: 1, 22, 0, 255, 7 become 001 022
  // 000 255 007.
  EXPECT_EQ(PIDToDecimalStr(pid), "001022000255007");
  // The hex form writes each field as two upper-case hex digits: 22 is 16 and 255 is FF.
  EXPECT_EQ(PIDToHexStr(pid), "011600FF07");
  EXPECT_EQ(PIDLogText("SetPID", pid), "SetPID: PID = (1, 22, 0, 255, 7)");
  // With an empty prefix the text starts at PID, with no colon or space before it.
  EXPECT_EQ(PIDLogText("", pid), "PID = (1, 22, 0, 255, 7)");
  EXPECT_TRUE(PIDIsEmpty(TPadId{}));
  EXPECT_FALSE(PIDIsEmpty(pid));
  // SamePID compares all five fields; only the last one differs here.
  EXPECT_FALSE(SamePID(pid, TPadId{1, 22, 0, 255, 8}));
  TPadId p = pid;
  std::atomic<int32_t> changes{3};
  // ResetPID clears the id and also sets the change counter, 3 here, to zero.
  ResetPID(p, changes);
  EXPECT_TRUE(PIDIsEmpty(p));
  EXPECT_EQ(changes, 0);
}

// The DriverGlobals overload does the same to globPID and PIDChangeCount.
TEST(PidTexts, ResetOnTheDriverGlobals) {
  DriverGlobals g;
  g.globPID = {1, 2, 3, 4, 5};
  g.PIDChangeCount = 2;
  ResetPID(g);
  EXPECT_TRUE(PIDIsEmpty(g.globPID));
  EXPECT_EQ(g.PIDChangeCount, 0);
}

TEST(PidTexts, ZeroPad3) {
  // Inputs of up to three characters are left-padded with zeros and their blanks become zeros, so
  // " 7" gives "007" and "1 2" gives "102". Longer inputs such as "12 3" come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"5", "005"}, {"", "000"}, {"1234", "1234"}, {" 7", "007"}, {"1 2", "102"}, {"12 3", "12 3"}, {"255", "255"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ZeroPad3(in), out) << in;
}

TEST(DeviceParams, DescriptionLine) {
  TDeviceParams p;
  p.Kind = dkVireoGlyphRoamix;
  p.PortNumber = 1;
  p.DeviceName = "Pad \"1\"";
  p.HasLCD = true;
  p.DeviceID = {1, 2, 3, 4, 5};
  p.DeviceVersion = 3;
  p.OEMType = 255;
  p.HID_VID = 0x2A9E;
  p.HID_PID = 0x213;
  p.HID_Usage = 0x12345;
  p.UniqueID = "SN01";
  // Port 1 prints as COM1. The name is wrapped in quotes with its inner quotes left as they are,
  // and DeviceID uses the decimal PID form. OEMType 255 prints as not detected. Hex ids get at
  // least four digits, so 0x213 shows as 0x0213 while 0x12345 keeps all five.
  EXPECT_EQ(DeviceParamsText("Found: ", p),
            "Found: Kind: dkVireoGlyphRoamix, Port: COM1, Device name: \"Pad \"1\"\", HasLCD: true, HasID: false, "
            "DeviceID: 001002003004005, DeviceVersion: 3, OEMType: not detected, VID: 0x2A9E, PID: 0x0213, "
            "Usage: 0x12345, UniqueID: SN01");
}

TEST(DeviceParams, KindAndOemTexts) {
  // Kinds 0 to 5, 7 and 8 have descriptive texts, while 6, 9, 10 and 17 fall back to their
  // identifiers. Numbers past 17 print as unknown(n).
  const std::pair<int, const char*> kinds[] = {
      {0, "no device"}, {1, "Pennavox"}, {2, "TabletPC"}, {3, "Interlink"}, {4, "Wintab"}, {5, "Topaz"},
      {6, "dkVireoGlyphV1"}, {7, "Wacom (external)"}, {8, "Wacom (TabletPC)"}, {9, "dkVireoGlyphV3"},
      {10, "dkVireoGlyphTinzel"}, {17, "dkVireoGlyphVitalix"}, {18, "unknown(18)"}, {200, "unknown(200)"},
  };
  for (auto [k, text] : kinds) EXPECT_EQ(DeviceKindText(k), text);
  const std::pair<int, const char*> oems[] = {
      {255, "not detected"}, {0, "unknown"}, {1, "Pennavox"}, {2, "PennaOEMS"}, {3, "unknown(3)"}};
  // OEM 255 means not detected and 0 is unknown. Numbers with no text print as unknown(n).
  for (auto [o, text] : oems) EXPECT_EQ(OEMTypeText(o), text);
}

TEST(DeviceParams, Defaults) {
  TDeviceParams p;
  p.Kind = dkWintab;
  p.PortNumber = 7;
  p.UniqueID = "x";
  // SetDefaultDeviceParams returns every field to the value-initialized state, in which port
  // number and device version are 1, not 0.
  SetDefaultDeviceParams(p);
  EXPECT_EQ(p, TDeviceParams{});
  EXPECT_EQ(p.PortNumber, 1);
  EXPECT_EQ(p.DeviceVersion, 1);
}

TEST(FWString, Identifiers) {
  EXPECT_EQ(FWStringToText(fwPennavox), "fwPennavox");
  EXPECT_EQ(FWStringToText(fwZentapadUSB), "fwZentapadUSB");
  EXPECT_EQ(FWStringToText(fwV4), "fwV4");
  // Values outside the enum, whether above it or negative, print as <unknown>.
  EXPECT_EQ(FWStringToText(12), "<unknown>");
  EXPECT_EQ(FWStringToText(-1), "<unknown>");
  // kFWStringTexts is indexed by the same enum values.
  EXPECT_EQ(kFWStringTexts[fwV3], "* v3.");
}

// SetUp and TearDown both reset the table, so no test sees another's changes to the shared
// dimension state.
class PadDimensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPadDimensions();
    // Message boxes go into sink so the tests can count and inspect them.
    platform::InstallMessageSink(&sink);
  }
  void TearDown() override {
    platform::InstallMessageSink(nullptr);
    ResetPadDimensions();
    // With the source cleared, digitizer kinds read zero sizes until a test installs a source
    // again.
    SetDigitizerDimensionSource(nullptr);
  }
  platform::RecordingMessageSink sink;
};

TEST_F(PadDimensionTest, RowPerKind) {
  struct Case {
    int kind;
    int32_t version;
    int row;  // -1: the union
  };
  // Kinds 2 to 5 use row 0 at any version. Kind 1 uses row 1 only at version 1 and row 2 at any
  // other version, 0 included. Kinds without a row read the union.
  const Case cases[] = {
      {2, 1, 0}, {3, 1, 0}, {4, 9, 0}, {5, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 2}, {1, 0, 2}, {6, 1, 3}, {9, 1, 3},
      {10, 1, 4}, {11, 1, 4}, {12, 1, 4}, {13, 1, 5}, {14, 1, 6}, {15, 1, 6}, {16, 1, 7}, {17, 1, 7},
      {0, 1, -1}, {18, 1, -1}, {255, 1, -1},
  };
  for (const Case& c : cases) {
    TPadDimension d;
    GetPadDimensions(c.kind, c.version, d);
    const TPadDimension expected = c.row >= 0 ? kDefaultPadDimensions[c.row] : UnionPadDimension();
    EXPECT_EQ(d, expected) << c.kind << "/" << c.version;
  }
  TPadDimension u;
  GetPadDimensions(dkNoDevice, 1, u);
  // The union takes each axis's largest extent over the rows, 4443 by 3332 here, with a DPI of 1
  // and no LCD.
  EXPECT_EQ(u.Size, (std::array<int32_t, 4>{0, 0, 4443, 3332}));
  EXPECT_EQ(u.HorizDPI, 1);
  EXPECT_EQ(u.VertDPI, 1);
  EXPECT_EQ(u.LcdWidthPhysical, 0);
  EXPECT_EQ(kDefaultPadDimensions[5].LcdHeightLogical, 181);
}

TEST_F(PadDimensionTest, DigitizerKindsReadTheDigitizer) {
  // Digitizer kinds take their size and DPI from this source instead of a table row, and their LCD
  // fields stay zero.
  SetDigitizerDimensionSource([] { return TDigitizerDimension{21600, 13500, 2540, 2540}; });
  TPadDimension d;
  GetPadDimensions(dkWacomExternal, 1, d);
  EXPECT_EQ(d.Size, (std::array<int32_t, 4>{0, 0, 21600, 13500}));
  EXPECT_EQ(d.HorizDPI, 2540);
  EXPECT_EQ(d.LcdWidthLogical, 0);
}

TEST_F(PadDimensionTest, SetWritesTheKindsRowAndKeepsDisplay) {
  const TSensorSize s{10, 20, 3000, 2000, 500, 600};
  struct Case {
    int kind, row;
  };
  for (const Case c : {Case{6, 3}, Case{9, 3}, Case{10, 4}, Case{13, 5}, Case{15, 6}, Case{16, 7}, Case{3, 0},
                       Case{7, 0}, Case{8, 0}}) {
    ResetPadDimensions();
    // Version 99 is ignored for these kinds. Only Size and both DPIs are written; the row's LCD
    // fields keep their defaults.
    SetPadDimensions(c.kind, 99, s);
    TPadDimension expected = kDefaultPadDimensions[c.row];
    expected.Size = {10, 20, 3000, 2000};
    expected.HorizDPI = 500;
    expected.VertDPI = 600;
    // Kinds 3, 7 and 8 all write row 0. The test reads it back through dkWintab because reading
    // kinds 7 or 8 asks the digitizer instead.
    const int readKind = c.row == 0 ? dkWintab : c.kind;
    TPadDimension d;
    GetPadDimensions(readKind, 1, d);
    EXPECT_EQ(d, expected) << c.kind;
  }
  // No kind in the loop raises the warning box.
  EXPECT_TRUE(sink.shown.empty());
  // The union follows the rows as they stand.
  ResetPadDimensions();
  SetPadDimensions(dkWintab, 1, TSensorSize{0, 0, 9000, 100, 1, 1});
  // Widening row 0 to 9000 moves the union's X to 9000, while Y stays at the largest default,
  // 3332.
  EXPECT_EQ(UnionPadDimension().Size, (std::array<int32_t, 4>{0, 0, 9000, 3332}));
}

TEST_F(PadDimensionTest, SetForKindSevenLeavesTheDigitizerRead) {
  // Kind 7 writes row 0, yet reading kind 7 still goes to the digitizer source, which here gives
  // zeros.
  SetPadDimensions(dkWacomExternal, 1, TSensorSize{0, 0, 100, 200, 5, 5});
  TPadDimension d;
  GetPadDimensions(dkWacomExternal, 1, d);
  EXPECT_EQ(d.Size[2], 0);  // no digitizer installed
  GetPadDimensions(dkWintab, 1, d);
  EXPECT_EQ(d.Size[2], 100);
}

TEST_F(PadDimensionTest, WrongKindShowsTheBoxAndChangesNothing) {
  // Kinds 0 and 1 and numbers outside 0 to 17 are refused, with one warning box each.
  for (int kind : {0, 1, 18, 255}) {
    SetPadDimensions(kind, 1, TSensorSize{1, 1, 2, 2, 3, 3});
  }
  ASSERT_EQ(sink.shown.size(), 4u);
  for (const auto& box : sink.shown) {
    EXPECT_EQ(box.text, u"Incorrect usage of SetPadDimensions.");
    EXPECT_EQ(box.caption, u"Internal error");
    EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
  }
  // Each pair is a kind and version that reads one row, so every row is checked against its
  // default.
  const std::pair<int, int> readers[kPadDimensionRows] = {{2, 1}, {1, 1}, {1, 2}, {6, 1},
                                                         {10, 1}, {13, 1}, {14, 1}, {16, 1}};
  for (int row = 0; row < kPadDimensionRows; ++row) {
    TPadDimension d;
    GetPadDimensions(readers[row].first, readers[row].second, d);
    EXPECT_EQ(d, kDefaultPadDimensions[row]) << row;
  }
}

TEST(SensorSize, FromDimensionAndSwap) {
  TPadDimension d;
  d.Size = {-1, 70000, 4040, 3300};
  d.HorizDPI = 1092;
  d.VertDPI = 1102;
  TSensorSize s{};
  // Each int32 field is cut to its low 16 bits, so -1 becomes 0xFFFF and 70000 becomes 4464.
  PadDimensionToSensorSize(d, s);
  EXPECT_EQ(s, (TSensorSize{0xFFFF, static_cast<uint16_t>(70000 & 0xFFFF), 4040, 3300, 1092, 1102}));

  struct Case {
    TSensorSize in, out;
  };
  // Swapping exchanges X and Y of both origin and extent and keeps HorizDPI. When both DPIs are
  // nonzero, VertDPI becomes HorizDPI squared over VertDPI, truncated: 1000 and 500 give 2000, and
  // equal DPIs stay equal. A zero DPI leaves both values as they were.
  const Case cases[] = {
      {{1, 2, 300, 400, 1000, 500}, {2, 1, 400, 300, 1000, 2000}},
      {{0, 0, 3098, 825, 800, 800}, {0, 0, 825, 3098, 800, 800}},
      {{0, 0, 10, 20, 1092, 1102}, {0, 0, 20, 10, 1092, 1082}},  // 1092 * 1092 / 1102 = 1082.09
      {{0, 0, 10, 20, 0, 500}, {0, 0, 20, 10, 0, 500}},
      {{0, 0, 10, 20, 500, 0}, {0, 0, 20, 10, 500, 0}},
  };
  for (const Case& c : cases) {
    TSensorSize t = c.in;
    SwapSensorAxes(t);
    EXPECT_EQ(t, c.out) << c.in.HorizDPI << "/" << c.in.VertDPI;
  }
}

TEST(DeviceNameOverride, BuiltInRowsAndLastMatchWins) {
  struct Case {
    TDeviceKind kind;
    const char* name;
  };
  // The global override names these four kinds under the shared vendor id.
  for (const Case c : {Case{dkVireoGlyphTinzelM2, "QORVA vireoGlyph Tinzel"},
                       Case{dkVireoGlyphRoamix, "QORVA vireoGlyph Pad Roamix"},
                       Case{dkVireoGlyphPlushen, "QORVA vireoGlyph Pad Plushen"},
                       Case{dkVireoGlyphPurevon, "QORVA vireoGlyph Pad Purevon"}}) {
    std::string name = "own";
    EXPECT_TRUE(globDeviceNameOverride().GetName(kSharedVid, FindModelByKind(c.kind)->ProductId, name));
    EXPECT_EQ(name, c.name);
  }
  std::string name = "own";
  // With no override, GetName returns false and leaves the caller's string untouched.
  EXPECT_FALSE(globDeviceNameOverride().GetName(kSharedVid, FindModelByKind(dkVireoGlyphVintor)->ProductId, name));
  EXPECT_EQ(name, "own");

  TDeviceNameOverride list;
  EXPECT_TRUE(list.SetName(1, 2, "first"));
  EXPECT_TRUE(list.SetName(1, 3, "other"));
  EXPECT_TRUE(list.SetName(1, 2, "second"));
  EXPECT_TRUE(list.GetName(1, 2, name));
  EXPECT_EQ(name, "second");
  // SetName appends rather than replaces, so a repeated pair counts twice and GetName returns the
  // newest name.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.SetName(4, 4, std::string(400, 'n')));
  EXPECT_TRUE(list.GetName(4, 4, name));
  // Names longer than 255 characters are cut to 255.
  EXPECT_EQ(name.size(), 255u);
}

}  // namespace
}  // namespace pvpad
