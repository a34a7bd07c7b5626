// ResetDevice's command to the configured HID pad, in-process: a test class
// of the family registered for the pad's kind, the built pad-communication
// library with a virtual pad.
#include <gtest/gtest.h>

#include <memory>

#include "LogRecorder.h"
#include "PadComFixture.h"
#include "devices/hid/HidFamily.h"
#include "devices/hid/HidInputFactory.h"
#include "driver/DeviceFamilies.h"
#include "devices/hid/HidInputVG.h"
#include "driver/LibraryRoot.h"
#include "driver/ColourPads.h"
#include "driver/PadChoice.h"
#include "driver/Startup.h"
#include "model/ParamStrParser.h"

namespace pvpad {
namespace {

// The overrides make the virtual pad usable here. Feature reports are 65 bytes, every report
// passes the validity check, and the clock report is parsed without that check. Writing the time
// always returns false.
class TResetTestVG final : public THidInputVG {
 public:
  using THidInputVG::THidInputVG;
  // 65 matches the command buffer that TheConfiguredPadGetsTheResetCommandAndIsClosedAgain reads
  // back.
  uint32_t GetFeatureReportSize() override { return 65; }
  bool IsReportValid(const THIDInReport&) override { return true; }
  bool ParseClockReport(const THIDInReport& r) override { return ParseClockReportNoCheck(r); }
  bool WriteTime(const TSystemTime&) override { return false; }
};

class PadResetTest : public test::PadComFixture {
 protected:
  // The virtual pad library is loaded with one HID pad, serial RS0001. The HID family is started
  // on root_'s globals. The kind's maker is then swapped for one that builds TResetTestVG with
  // product 0x0103 over padCom_, and the previous maker is kept for TearDown. The lambda captures
  // a raw pointer, so padCom_ must outlive the registration.
  void SetUp() override {
    LoadWith("[hid pad]\nkind = vireoGlyph V3\nserial = RS0001\n");
    InstallLibraryRoot(&root_);
    Families(root_.Globals).Hid()->Startup(root_.Globals);
    TPvPadCom* padCom = padCom_.get();
    previous_ = THidInputFactory::RegisterClass(dkVireoGlyphV3, [padCom](uint32_t vid, const std::string& serial) {
      return std::make_unique<TResetTestVG>(vid, 0x0103, serial, *padCom);
    });
    root_.Globals.globPSP = std::make_unique<TParamStrParser>();
  }
  // The previous maker is restored and the family shut down before PadComFixture::TearDown,
  // because the registered lambda points into padCom_.
  void TearDown() override {
    THidInputFactory::RegisterClass(dkVireoGlyphV3, previous_);
    Families(root_.Globals).Hid()->Shutdown(root_.Globals);
    InstallLibraryRoot(nullptr);
    PadComFixture::TearDown();
  }
  TLibraryRoot root_;
  THidInputFactory::TMaker previous_;
};

TEST_F(PadResetTest, TheConfiguredPadGetsTheResetCommandAndIsClosedAgain) {
  // The string's serial and product number match the pad configured in SetUp, so this pad is the
  // one selected for the reset.
  ASSERT_TRUE(root_.Globals.globPSP->Parse("000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/RS0001)"));
  ASSERT_TRUE(ResetConfiguredPad());
  const std::vector<uint32_t> devices = Enumerate();
  ASSERT_EQ(devices.size(), 1u);
  uint32_t count = 0;
  // commandCount returns 0 on success. Exactly one command reached the pad.
  ASSERT_EQ(commandCount(devices[0], &count), 0u);
  ASSERT_EQ(count, 1u);
  uint8_t command[65] = {};
  uint32_t length = 0;
  uint64_t stamp = 0;
  ASSERT_EQ(getCommand(devices[0], 0, command, sizeof command, &length, &stamp), 0u);
  EXPECT_EQ(command[1], 252);
  // The opener gave its object back: nothing keeps the library in use.
  EXPECT_FALSE(DriverFactory()->InstanceCreated());
}

// The settings cover the same kind with another serial, a serial-pad string and an empty string.
// Not one of them reaches the configured HID pad, so its command count stays 0.
TEST_F(PadResetTest, AnotherPadOrNoneGetsNoCommand) {
  for (const char* settings : {"000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/OTHER)",
                               "018052086120026005ZPad USB V3", ""}) {
    root_.Globals.globPSP->Clear();
    root_.Globals.globPSP->Parse(settings);
    EXPECT_FALSE(ResetConfiguredPad()) << settings;
  }
  uint32_t count = 0;
  ASSERT_EQ(commandCount(Enumerate().at(0), &count), 0u);
  EXPECT_EQ(count, 0u);
}

TEST_F(PadResetTest, ThePadLibraryReloadsOnlyWhenStartedAndUnused) {
  test::ScopedLogRecorder log;
  DriverGlobals& g = root_.Globals;
  g.LibraryFolder = std::string(PVPAD_BUILD_LIB_DIR) + "/";
  EXPECT_FALSE(ReloadPadComLibrary()) << "before the first start-up nothing loads";
  EXPECT_EQ(g.globPadCom, nullptr);
  // The test sets the flag and the library object itself rather than running InitializeDLL.
  g.DLLInitialized = true;
  g.globPadCom = std::make_unique<TPvPadCom>(TLoggingCallBackProcedure{}, test::PadComPath());
  const TPvPadCom* first = g.globPadCom.get();
  {
    TPvPadComUse held(*g.globPadCom);
    // While a TPvPadComUse is held, the reload is refused, the object stays the same and one log
    // line is written. Once the use is released, the library is rebuilt from the same path.
    EXPECT_FALSE(ReloadPadComLibrary());
    EXPECT_EQ(g.globPadCom.get(), first) << "a held use keeps the library";
  }
  EXPECT_EQ(log.Count("ResetPvPadCom: the pad-communication library is in use (1); not reloaded."), 1);
  EXPECT_TRUE(ReloadPadComLibrary());
  ASSERT_NE(g.globPadCom, nullptr);
  EXPECT_EQ(g.globPadCom->Path(), test::PadComPath());
  EXPECT_EQ(g.globPadCom->GetDeviceCount(), 1u) << "the virtual pad is there again";
  // The object is reset before the flag is cleared, so nothing is left for a later test.
  g.globPadCom.reset();
  g.DLLInitialized = false;
}

}  // namespace
}  // namespace pvpad
