// The kinds' rows against the model facts written out by hand: the named
// sets, each kind's family and pad dimension row (per serial version), the
// USB id rows.
#include <gtest/gtest.h>

#include <vector>

#include "model/DeviceKind.h"
#include "model/ModelTable.h"
#include "model/PadDimension.h"

namespace pvpad {
namespace {

// Builds a set from kind numbers, so each expected set reads as its own numbers.
TDeviceKindSet Of(std::initializer_list<int> kinds) { return TDeviceKindSet(kinds); }

TEST(ModelRows, TheNamedSetsAsWrittenOut) {
  EXPECT_EQ(WintabKinds, Of({2, 3, 4, 5}));
  EXPECT_EQ(HidKinds, Of({6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(PadHidKinds, Of({6, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(EncryptedPadKinds, Of({9, 10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(TinzelKinds, Of({11, 12, 14, 15}));
  // Range includes both ends: AllDeviceKinds is kinds 0 to 17, and KnownDeviceKinds leaves out 0,
  // the no-device kind.
  EXPECT_EQ(AllDeviceKinds, TDeviceKindSet::Range(0, 17));
  EXPECT_EQ(KnownDeviceKinds, TDeviceKindSet::Range(1, 17));
  EXPECT_EQ(FirstGenerationKinds, Of({6}));
  EXPECT_EQ(TabletPCKinds, Of({2, 8}));
  EXPECT_EQ(DigitizerKinds, Of({7, 8}));
  EXPECT_EQ(ExternalDigitizerKinds, Of({7}));
}

// The kinds' numbers are stored in settings strings and the registry.
TEST(ModelRows, KindNumbersAndIdentifiers) {
  const std::pair<int, const char*> kinds[] = {
      {0, "dkNoDevice"},           {1, "dkPennavox"},           {2, "dkTabletPC"},
      {3, "dkInterlink"},          {4, "dkWintab"},             {5, "dkTopaz"},
      {6, "dkVireoGlyphV1"},       {7, "dkWacomExternal"},      {8, "dkWacomTabletPC"},
      {9, "dkVireoGlyphV3"},       {10, "dkVireoGlyphTinzel"},  {11, "dkVireoGlyphTinzelM"},
      {12, "dkVireoGlyphTinzelM2"}, {13, "dkVireoGlyphRoamix"}, {14, "dkVireoGlyphPurevon"},
      {15, "dkVireoGlyphPlushen"}, {16, "dkVireoGlyphVintor"},  {17, "dkVireoGlyphVitalix"},
  };
  // The count is one past the last kind number, 17, so 18 already prints as unknown.
  EXPECT_EQ(kDeviceKindCount, 18);
  for (const auto& [kind, name] : kinds) EXPECT_EQ(DeviceKindIdentifier(kind), name) << kind;
  EXPECT_EQ(DeviceKindIdentifier(18), "unknown(18)");
}

// ModelRowOfKind must find a row whose Kind equals the number it was asked for, for every kind
// from 0 to 17.
TEST(ModelRows, OneRowPerKindInKindOrder) {
  for (int kind = 0; kind < kDeviceKindCount; ++kind) {
    const TKindRow* row = ModelRowOfKind(kind);
    ASSERT_NE(row, nullptr) << kind;
    EXPECT_EQ(int(row->Kind), kind);
  }
  // Anything outside 0 to 17, negatives included, gives null instead of a row.
  EXPECT_EQ(ModelRowOfKind(18), nullptr);
  EXPECT_EQ(ModelRowOfKind(255), nullptr);
  EXPECT_EQ(ModelRowOfKind(-1), nullptr);
}

TEST(ModelRows, FamilyAndFeaturesPerKind) {
  struct Case {
    int kind;
    TFamilyId family;
    bool firstGeneration, tabletPC;
  };
  // Only kind 6 is first generation, and only 2 and 8 are Tablet PC kinds. Kinds 7 and 8 form the
  // digitizer family and kind 1 alone is serial.
  const Case cases[] = {
      {0, TFamilyId::NoDevice, false, false},   {1, TFamilyId::Serial, false, false},
      {2, TFamilyId::Wintab, false, true},  {3, TFamilyId::Wintab, false, false},
      {4, TFamilyId::Wintab, false, false}, {5, TFamilyId::Wintab, false, false},
      {6, TFamilyId::Hid, true, false},     {7, TFamilyId::Digitizer, false, false},
      {8, TFamilyId::Digitizer, false, true}, {9, TFamilyId::Hid, false, false},
      {10, TFamilyId::Hid, false, false},   {11, TFamilyId::Hid, false, false},
      {12, TFamilyId::Hid, false, false},   {13, TFamilyId::Hid, false, false},
      {14, TFamilyId::Hid, false, false},   {15, TFamilyId::Hid, false, false},
      {16, TFamilyId::Hid, false, false},   {17, TFamilyId::Hid, false, false},
  };
  for (const Case& c : cases) {
    const TKindRow& row = *ModelRowOfKind(c.kind);
    EXPECT_EQ(row.Family, c.family) << c.kind;
    EXPECT_EQ(row.Has(kfFirstGeneration), c.firstGeneration) << c.kind;
    EXPECT_EQ(row.Has(kfTabletPC), c.tabletPC) << c.kind;
  }
}

TEST(ModelRows, DimensionRowPerKindAndVersion) {
  struct Case {
    int kind;
    int row, rowV1;
    int32_t maxX, maxY;  // the row's sensor box (-1 rows: none)
  };
  // DimensionRowV1 differs only for kind 1: row 1 for a first-version serial pad, row 2 otherwise.
  // Kinds 0, 7 and 8 have no row (-1), so their sensor box is not checked.
  const Case cases[] = {
      {0, -1, -1, 0, 0},        {1, 2, 1, 3450, 3100},    {2, 0, 0, 4040, 3300},    {3, 0, 0, 4040, 3300},
      {4, 0, 0, 4040, 3300},    {5, 0, 0, 4040, 3300},    {6, 3, 3, 3098, 825},     {7, -1, -1, 0, 0},
      {8, -1, -1, 0, 0},        {9, 3, 3, 3098, 825},     {10, 4, 4, 4443, 3332},   {11, 4, 4, 4443, 3332},
      {12, 4, 4, 4443, 3332},   {13, 5, 5, 4095, 3099},   {14, 6, 6, 4443, 3332},   {15, 6, 6, 4443, 3332},
      {16, 7, 7, 3780, 1005},   {17, 7, 7, 3780, 1005},
  };
  for (const Case& c : cases) {
    const TKindRow& row = *ModelRowOfKind(c.kind);
    EXPECT_EQ(row.DimensionRow, c.row) << c.kind;
    EXPECT_EQ(row.DimensionRowV1, c.rowV1) << c.kind;
    if (c.row >= 0) {
      EXPECT_EQ(kDefaultPadDimensions[size_t(c.row)].Size[2], c.maxX) << c.kind;
      EXPECT_EQ(kDefaultPadDimensions[size_t(c.row)].Size[3], c.maxY) << c.kind;
    }
  }
  // A first-version serial pad has its own row.
  EXPECT_EQ(kDefaultPadDimensions[1].Size[0], 40);
  // Row 1 differs from row 2 in its origin, X 40, and its horizontal DPI of 1092.
  EXPECT_EQ(kDefaultPadDimensions[1].HorizDPI, 1092);
}

TEST(ModelRows, TheIdRowsAreTheKindsWithProductIds) {
  // The id table holds only kinds with USB product ids, in kind order, so kinds 0 to 5, 7, 8 and
  // 10 have no entry.
  const std::vector<TDeviceKind> kinds = {dkVireoGlyphV1,      dkVireoGlyphV3,       dkVireoGlyphTinzelM,
                                          dkVireoGlyphTinzelM2, dkVireoGlyphRoamix,   dkVireoGlyphPurevon,
                                          dkVireoGlyphPlushen,  dkVireoGlyphVintor,   dkVireoGlyphVitalix};
  ASSERT_EQ(kModelTable.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kModelTable[i].Kind, kinds[i]) << i;
  EXPECT_EQ(kModelTable[0].ProductId, 0x0101u);
  // Row 1 is found through the pad vendor list and row 4 through the model vendor list.
  EXPECT_EQ(kModelTable[1].Vendors, TModelVendorList::Pads);
  EXPECT_EQ(kModelTable[4].ProductId, 0x0213u);
  EXPECT_EQ(kModelTable[4].Vendors, TModelVendorList::Models);
  EXPECT_EQ(kModelTable[4].DisplayName, "QORVA vireoGlyph Pad Roamix");
  EXPECT_EQ(kModelTable[8].ProductName, "vireoGlyph Vitalix");
  // Every row's default vendor id is the shared one.
  for (const TModelRow& row : kModelTable) EXPECT_EQ(row.DefaultVid, kSharedVid);
}

}  // namespace
}  // namespace pvpad
