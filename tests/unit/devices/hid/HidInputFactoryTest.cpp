// The factory's get/release table and the scoped openers, with a test model
// class registered for the kinds the pad generations will fill.
#include "PadComFixture.h"
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidOpenHelper.h"
#include "model/ModelTable.h"
#include "platform/testing/ManualClock.h"

namespace pvpad::test {
namespace {

class TTestModel : public THidInputVG {
 public:
  TTestModel(uint32_t vid, uint32_t pid, const std::string& serial, TPvPadCom& padCom)
      : THidInputVG(vid, pid, serial, padCom) {}
  uint32_t GetFeatureReportSize() override { return 65; }
  bool IsReportValid(const THIDInReport&) override { return true; }
  bool ParseClockReport(const THIDInReport& r) override { return ParseClockReportNoCheck(r); }
  bool WriteTime(const TSystemTime&) override { return SendCmd(11, 0); }
};

// A pad class outside the command protocol, for the typed getters' mismatch.
class TPlainModel final : public THidInputBase {
 public:
  using THidInputBase::THidInputBase;
  bool SetMode(THidMode) override { return false; }
};

// Registers makers for kinds 6 (plain), 9 and 13 (test models) for one test.
class FactoryClasses {
 public:
  explicit FactoryClasses(TPvPadCom& padCom) {
    const auto v3 = FindModelByKind(dkVireoGlyphV3);
    const auto roamix = FindModelByKind(dkVireoGlyphRoamix);
    THidInputFactory::RegisterClass(dkVireoGlyphV1, [&padCom](uint32_t vid, const std::string& serial) {
      return std::make_unique<TPlainModel>(vid, 0x0101, serial, padCom);
    });
    THidInputFactory::RegisterClass(dkVireoGlyphV3, [&padCom, pid = v3->ProductId](uint32_t vid,
                                                                                  const std::string& serial) {
      return std::make_unique<TTestModel>(vid, pid, serial, padCom);
    });
    THidInputFactory::RegisterClass(dkVireoGlyphRoamix, [&padCom, pid = roamix->ProductId](
                                                            uint32_t vid, const std::string& serial) {
      return std::make_unique<TTestModel>(vid, pid, serial, padCom);
    });
  }
  ~FactoryClasses() {
    for (TDeviceKind kind : {dkVireoGlyphV1, dkVireoGlyphV3, dkVireoGlyphRoamix})
      THidInputFactory::RegisterClass(kind, {});
  }
};

TDeviceParams Params(TDeviceKind kind, const std::string& serial, uint32_t vid = kSharedVid) {
  TDeviceParams p;
  p.Kind = kind;
  p.UniqueID = serial;
  p.HID_VID = vid;
  return p;
}

TEST(HidInputFactory, SharesOneObjectPerPadAndCountsItsUsers) {
  TPvPadCom unloaded;
  FactoryClasses classes(unloaded);
  THidInputFactory factory;
  EXPECT_FALSE(factory.InstanceCreated());
  EXPECT_EQ(factory.InstanceType(), dkNoDevice);
  // No class for the kind: null, nothing changes.
  EXPECT_EQ(factory.Get(kSharedVid, dkVireoGlyphVitalix, "A"), nullptr);
  EXPECT_EQ(factory.Get(kSharedVid, dkPennavox, "A"), nullptr);
  EXPECT_FALSE(factory.InstanceCreated());

  THidInputBase* first = factory.Get(kSharedVid, dkVireoGlyphV3, "A");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(factory.InstanceType(), dkVireoGlyphV3);
  EXPECT_EQ(factory.Get(kSharedVid, dkVireoGlyphV3, "A"), first);
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 2);
  // Another kind, or another pad of the same kind, gets none and counts nothing.
  EXPECT_EQ(factory.Get(kSharedVid, dkVireoGlyphRoamix, "A"), nullptr);
  EXPECT_EQ(factory.Get(kSharedVid, dkVireoGlyphV3, "B"), nullptr);
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 2);
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphRoamix), 0);

  factory.Release(first);
  EXPECT_EQ(factory.Instance(), first);
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 1);
  factory.Release();
  EXPECT_FALSE(factory.InstanceCreated());
  EXPECT_EQ(factory.InstanceType(), dkNoDevice);
  factory.Release(nullptr);

  // Now the other kind can have the pad.
  THidInputBase* roamix = factory.Get(kSharedVid, dkVireoGlyphRoamix, "R");
  ASSERT_NE(roamix, nullptr);
  factory.Release(roamix);
}

TEST(HidInputFactory, ReleasingAnObjectFreedMeanwhileRaises) {
  TPvPadCom unloaded;
  FactoryClasses classes(unloaded);
  THidInputFactory factory;
  THidInputBase* old = factory.Get(kSharedVid, dkVireoGlyphV3, "A");
  ASSERT_NE(old, nullptr);
  factory.Release(old);
  THidInputBase* again = factory.Get(kSharedVid, dkVireoGlyphRoamix, "R");
  ASSERT_NE(again, nullptr);
  try {
    factory.Release(old == again ? reinterpret_cast<THidInputBase*>(&factory) : old);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "THidInputFactory.Release: instance recreated.");
  }
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphRoamix), 1);
  factory.Release(again);
}

TEST(HidInputFactory, TypedGettersCheckKindAndClass) {
  TPvPadCom unloaded;
  FactoryClasses classes(unloaded);
  THidInputFactory factory;
  // Outside the getter's kinds: null without touching the factory.
  EXPECT_EQ(factory.GetVG(Params(dkWintab, "A")), nullptr);
  EXPECT_EQ(factory.GetTyped<THidInputVG>(Params(dkVireoGlyphRoamix, "A"), TinzelKinds, "GetVGTinzelMBase"),
            nullptr);
  EXPECT_FALSE(factory.InstanceCreated());
  // In its kinds but no class (null) or another class: the error, and no use kept.
  const struct {
    TDeviceKind kind;
  } raising[] = {{dkVireoGlyphVitalix}, {dkVireoGlyphV1}};
  for (const auto& r : raising) {
    try {
      factory.GetVG(Params(r.kind, "A"));
      ADD_FAILURE() << "kind " << int(r.kind);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "THidInputFactory.GetVG: unknown object type.");
    }
    EXPECT_EQ(factory.UsageCount(r.kind), 0);
    EXPECT_FALSE(factory.InstanceCreated());
  }
  THidInputVG* vg = factory.GetVG(Params(dkVireoGlyphV3, "A"));
  ASSERT_NE(vg, nullptr);
  factory.Release(vg);
}

class HidOpenHelper : public PadComFixture {
 protected:
  void SetUp() override { LoadWith(kTwoPads); }
};

TEST_F(HidOpenHelper, OpensWhatIsClosedAndLeavesAnOpenPadOpen) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  FactoryClasses classes(*padCom_);
  THidInputFactory factory;
  const TDeviceParams params = Params(dkVireoGlyphV3, "123456789");
  {
    THidOpenHelperVG opener(factory, params);
    ASSERT_NE(opener.Instance(), nullptr);
    EXPECT_TRUE(opener.Instance()->IsOpened());
    EXPECT_TRUE(opener.NeedClose());
    EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 1);
  }
  EXPECT_FALSE(factory.InstanceCreated());

  // A capture holds the pad open: the opener only adds and removes a use.
  THidInputVG* capture = factory.GetVG(params);
  ASSERT_NE(capture, nullptr);
  ASSERT_TRUE(capture->Open());
  {
    THidOpenHelperVG opener(factory, params);
    EXPECT_EQ(opener.Instance(), capture);
    EXPECT_FALSE(opener.NeedClose());
    EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 2);
  }
  EXPECT_TRUE(capture->IsOpened());
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 1);
  capture->Close();
  factory.Release(capture);
}

TEST_F(HidOpenHelper, AFailedOpenGivesTheUseBack) {
  FactoryClasses classes(*padCom_);
  THidInputFactory factory;
  {
    THidOpenHelperVG opener(factory, Params(dkVireoGlyphV3, "not attached"));
    EXPECT_EQ(opener.Instance(), nullptr);
  }
  EXPECT_FALSE(factory.InstanceCreated());
  // The enumeration fails: the exception leaves the constructor, the use is back.
  const uint32_t device = Enumerate().at(0);
  ASSERT_EQ(fault(device, 3 /* fail call */, 1), 0u);
  EXPECT_THROW(THidOpenHelperVG(factory, Params(dkVireoGlyphV3, "123456789")), EPvException);
  EXPECT_FALSE(factory.InstanceCreated());
  // Kinds without a HID pad borrow nothing.
  THidOpenHelperVG serial(factory, Params(dkPennavox, "x"));
  EXPECT_EQ(serial.Instance(), nullptr);
}

}  // namespace
}  // namespace pvpad::test
