// GetDeviceID's decision whether a found pad needs its identity exchanged,
// and what the exchange leaves as it was; getPID's display flag.
#include <gtest/gtest.h>

#include <memory>

#include "devices/display/LcdObjects.h"
#include "driver/LibraryRoot.h"
#include "driver/PadIdentity.h"
#include "model/ParamStrParser.h"

namespace pvpad {
namespace {

// What GetDeviceID's exchange ran with (the exchange is a plain function pointer).
struct ExchangeSeen {
  bool ran = false;
  TDeviceParams params;
  uint8_t port = 0;
  uint32_t options = 0;
};
ExchangeSeen seen_;

class PadIdentityTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    g().globPSP = std::make_unique<TParamStrParser>();
    g().globLCDHL = std::make_unique<TLCDHLFake>(nullptr);
    g().globPID = {1, 2, 3, 4, 5};
    g().PadTypeStr = "ZPad USB V3";
    g().PadHasLCD = false;
    g().DriverOptions = 0x10;
    g().ComPort = 9;
    g().WintabPortCode = 9;
    before_ = g().globPSP->Params;
    seen_ = {};
    root_.StartupRoutines.ExchangePadIdentity = [] {
      // What the exchange runs with: the pad's parameters, port and display flag.
      DriverGlobals& g = Globals();
      seen_.ran = true;
      seen_.params = g.globPSP->Params;
      seen_.port = g.ComPort;
      seen_.options = g.DriverOptions;
      return false;
    };
  }
  void TearDown() override { InstallLibraryRoot(nullptr); }
  DriverGlobals& g() { return root_.Globals; }
  TDeviceParams before_;
  TLibraryRoot root_;
};

TDeviceParams Pad(TDeviceKind kind, bool hasId, int32_t version, const char* name = "Pad") {
  TDeviceParams p;
  p.Kind = kind;
  p.HasID = hasId;
  p.DeviceVersion = version;
  p.DeviceName = name;
  p.PortNumber = kind == dkPennavox ? 7 : kPortPadLibrary;
  p.UniqueID = "U1";
  return p;
}

TEST_F(PadIdentityTest, WhoNeedsTheExchange) {
  struct Case {
    const char* name;
    TDeviceParams pad;
    bool result;
    bool exchanged;  // the exchange ran, with the pad's parameters
  } cases[] = {
      {"serial pad without identity", Pad(dkPennavox, false, 1), true, false},
      {"kind 11 of version 512", Pad(dkVireoGlyphTinzelM, true, 512), true, false},
      {"kind 11 of version 300 without keys", Pad(dkVireoGlyphTinzelM, true, 300), false, true},
      {"first generation", Pad(dkVireoGlyphV1, true, 256), false, true},
      {"serial pad with identity and a display", Pad(dkPennavox, true, 3, "ZPad USB LCD V3"), false, true},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(GetDeviceID(c.pad), c.result) << c.name;
    if (!c.pad.HasID) {
      EXPECT_EQ(g().globPID, (TPadId{})) << c.name << ": the identity is cleared";
    }
    EXPECT_EQ(seen_.ran, c.exchanged) << c.name;
    if (c.exchanged) {
      EXPECT_TRUE(seen_.params == c.pad) << c.name;
      EXPECT_EQ(seen_.port, uint8_t(c.pad.PortNumber & 0xFF)) << c.name;
      EXPECT_EQ(seen_.options, 0x14u) << c.name << ": a success beeps instead of a box";
    }
    // Whatever the outcome, the driver's values are as before, the configured device and port too.
    EXPECT_TRUE(g().globPSP->Params == before_) << c.name;
    EXPECT_EQ(g().ComPort.load(), 9) << c.name;
    EXPECT_EQ(g().WintabPortCode.load(), 9) << c.name;
    EXPECT_EQ(g().PadTypeStr, "ZPad USB V3") << c.name;
    EXPECT_FALSE(g().PadHasLCD) << c.name;
    EXPECT_EQ(g().DriverOptions.load(), 0x10u) << c.name;
    EXPECT_TRUE(g().globLCDHL->ClearScreenEnabled) << c.name;
  }
}

TEST_F(PadIdentityTest, GetPIDClearsTheIdentityAndConfirmsOnlyAPadWithout) {
  TPadId pid{9, 9, 9, 9, 9};
  ASSERT_TRUE(g().globPSP->Parse("000000000000000007oradR Pad USB"));
  EXPECT_TRUE(GetPadIdentity(pid));
  EXPECT_EQ(pid, (TPadId{}));
  g().globPSP->Params.HasID = true;
  EXPECT_FALSE(GetPadIdentity(pid)) << "no exchange yet: not confirmed";
  EXPECT_TRUE(g().globLCDHL->ClearScreenEnabled);
}

}  // namespace
}  // namespace pvpad
