// The class table from the kinds' rows: every row that names a class makes
// an object of its kind's ids, and the factory gets exactly those kinds.
#include <gtest/gtest.h>

#include <array>

#include "PadComFixture.h"
#include "devices/hid/HidClassTable.h"
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVGV1.h"
#include "driver/LibraryRoot.h"
#include "model/ModelTable.h"

namespace pvpad {
namespace {

// The objects bind the pad-communication library of the installed globals.
class HidClassTable : public test::PadComFixture {
 protected:
  void SetUp() override {
    LoadWith("");
    InstallLibraryRoot(&root_);
    root_.Globals.globPadCom = std::move(padCom_);
  }
  void TearDown() override {
    root_.Globals.globPadCom.reset();
    InstallLibraryRoot(nullptr);
    PadComFixture::TearDown();
  }
  TLibraryRoot root_;
};

TEST_F(HidClassTable, EveryRowWithAClassMakesAnObjectOfItsModel) {
  const THidV1KeyServices keys;
  const TDeviceKindSet withClass{dkVireoGlyphV1,     dkVireoGlyphV3,      dkVireoGlyphTinzelM, dkVireoGlyphTinzelM2,
                                 dkVireoGlyphRoamix, dkVireoGlyphPurevon, dkVireoGlyphPlushen, dkVireoGlyphVintor,
                                 dkVireoGlyphVitalix};
  for (int kind = 0; kind < kDeviceKindCount; ++kind) {
    const THidClassMaker make = HidClassMakerOfKind(kind);
    ASSERT_NE(make, nullptr);
    const std::unique_ptr<THidInputBase> object = make(kSharedVid, "SER42", keys);
    EXPECT_EQ(object != nullptr, withClass.Contains(kind)) << kind;
    if (!object) continue;
    const std::optional<TModelRow> ids = FindModelByKind(TDeviceKind(kind));
    ASSERT_TRUE(ids) << kind;
    EXPECT_EQ(object->ProductId(), ids->ProductId) << kind;
  }
  EXPECT_EQ(HidClassMakerOfKind(18)(kSharedVid, "", keys), nullptr);
}

// The factory's classes as they were, back at the end of a test.
class TSavedClasses {
 public:
  TSavedClasses() {
    for (int kind = 0; kind < kDeviceKindCount; ++kind) {
      FSaved[size_t(kind)] = THidInputFactory::RegisterClass(TDeviceKind(kind), nullptr);
      THidInputFactory::RegisterClass(TDeviceKind(kind), FSaved[size_t(kind)]);
    }
  }
  ~TSavedClasses() {
    for (int kind = 0; kind < kDeviceKindCount; ++kind)
      THidInputFactory::RegisterClass(TDeviceKind(kind), FSaved[size_t(kind)]);
  }

 private:
  std::array<THidInputFactory::TMaker, kDeviceKindCount> FSaved;
};

TEST_F(HidClassTable, InstallRegistersTheRowsWithAClassOnly) {
  const TSavedClasses saved;
  // Another class in a kind without a row class stays; the row kinds are replaced.
  THidInputFactory::RegisterClass(dkVireoGlyphTinzel, [](uint32_t, const std::string&) { return nullptr; });
  InstallHidClasses(THidV1KeyServices{});
  for (int kind : {dkVireoGlyphV1, dkVireoGlyphV3, dkVireoGlyphTinzelM, dkVireoGlyphTinzelM2, dkVireoGlyphRoamix,
                   dkVireoGlyphPurevon, dkVireoGlyphPlushen, dkVireoGlyphVintor, dkVireoGlyphVitalix}) {
    const THidInputFactory::TMaker previous = THidInputFactory::RegisterClass(TDeviceKind(kind), nullptr);
    ASSERT_TRUE(previous) << kind;
    EXPECT_NE(previous(kSharedVid, "S"), nullptr) << kind;
    THidInputFactory::RegisterClass(TDeviceKind(kind), previous);
  }
  EXPECT_TRUE(THidInputFactory::RegisterClass(dkVireoGlyphTinzel, nullptr));
}

}  // namespace
}  // namespace pvpad
