// The selector: which family a kind and a settings string go to, and that
// capture control, the presence check and the search reach the families only
// through it (recording families put into the globals stand in for the real ones).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/SmartSyncThread.h"
#include "driver/CaptureControl.h"
#include "driver/DeviceFamilies.h"
#include "driver/FastPadSearch.h"
#include "driver/LibraryRoot.h"
#include "driver/PadPresence.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

TEST(DeviceFamilySelector, KindTable) {
  struct Case {
    int kind;
    TFamilyId family;
  };
  const Case cases[] = {
      {0, TFamilyId::NoDevice},    {1, TFamilyId::Serial},  {2, TFamilyId::Wintab}, {3, TFamilyId::Wintab},
      {4, TFamilyId::Wintab},  {5, TFamilyId::Wintab},  {6, TFamilyId::Hid},    {7, TFamilyId::Hid},
      {8, TFamilyId::Hid},     {9, TFamilyId::Hid},     {10, TFamilyId::Hid},   {11, TFamilyId::Hid},
      {12, TFamilyId::Hid},    {13, TFamilyId::Hid},    {14, TFamilyId::Hid},   {15, TFamilyId::Hid},
      {16, TFamilyId::Hid},    {17, TFamilyId::Hid},    {18, TFamilyId::NoDevice},  {255, TFamilyId::NoDevice},
      {-1, TFamilyId::NoDevice},
  };
  for (const Case& c : cases) EXPECT_EQ(FamilyOfKind(c.kind), c.family) << "kind " << c.kind;
}

TEST(DeviceFamilySelector, DevicePartTable) {
  struct Case {
    const char* settings;
    TFamilyId family;
  };
  const Case cases[] = {
      {"000000000000000001Wintab: Tablet", TFamilyId::Wintab},
      {"000000000000000002WINTAB", TFamilyId::Wintab},
      {"000000000000000001wInTaB: mixed", TFamilyId::Wintab},
      {"000000000000000001HID: Pad (2A9D/0103/0001/)", TFamilyId::Hid},
      {"000000000000000001hid:", TFamilyId::Hid},
      {"000000000000000001HID Pad", TFamilyId::Serial},  // no colon: a serial type text
      {"018052086120026003ZPad USB V3", TFamilyId::Serial},
      {"000000000000000001winta", TFamilyId::Serial},  // too short for the keyword
      {"000000000000000001", TFamilyId::Serial},
      {"", TFamilyId::Serial},
      {"Wintab", TFamilyId::Serial},  // the keyword outside the device part
  };
  for (const Case& c : cases) EXPECT_EQ(FamilyOfDevicePart(c.settings), c.family) << c.settings;
}

// Writes every call it gets into the shared journal.
class TRecordingFamily final : public TDeviceFamily {
 public:
  TRecordingFamily(std::string name, std::vector<std::string>& journal) : FName(std::move(name)), FJournal(journal) {}

  bool Present(const TParamStrParser& parsed, const std::string&) override {
    Note("Present " + std::to_string(int(parsed.Params.Kind)));
    return true;
  }
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest&) override {
    Note("MakeSearch");
    return nullptr;
  }
  bool StartCapture(DriverGlobals&, const TDeviceParams& params, const TPadDimension&) override {
    Note("StartCapture " + std::to_string(int(params.Kind)));
    return true;
  }
  void StopCapture(DriverGlobals&, int kind, int32_t lParam, bool showLogo) override {
    Note("StopCapture " + std::to_string(kind) + " " + std::to_string(lParam) + " " + (showLogo ? "logo" : "-"));
  }
  void InstallDisplay(DriverGlobals&, const TDeviceParams&, const TPadDimension&) override { Note("InstallDisplay"); }

 private:
  void Note(const std::string& what) { FJournal.push_back(FName + ": " + what); }
  std::string FName;
  std::vector<std::string>& FJournal;
};

class DeviceFamilyRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    auto& g = root_.Globals;
    std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> families;
    const char* names[kFamilyIdCount] = {"none", "serial", "wintab", "hid"};
    for (int i = 0; i < kFamilyIdCount; ++i) families[size_t(i)] = std::make_unique<TRecordingFamily>(names[i], journal_);
    g.globFamilies = std::make_unique<TDeviceFamilies>(std::move(families));
    g.globPSP = std::make_unique<TParamStrParser>();
    g.BioDataLock = std::make_unique<std::mutex>();
    g.DeviceLock = std::make_unique<std::mutex>();
  }
  void TearDown() override { InstallLibraryRoot(nullptr); }

  void Configure(const std::string& settings, TDeviceKind expected) {
    auto& g = root_.Globals;
    std::scoped_lock hold(g.PSPLock);
    g.globPSP->Clear();
    ASSERT_TRUE(g.globPSP->Parse(settings));
    ASSERT_EQ(g.globPSP->Params.Kind, expected);
  }

  TLibraryRoot root_;
  std::vector<std::string> journal_;
};

const std::string kV3Settings = "000000000000000001HID: Pad (2A9D/0103/0001/)";
const std::string kSerialSettings = "018052086120026003ZPad USB V3";

TEST_F(DeviceFamilyRouting, TheStopGoesByTheKindTheCaptureStartedWith) {
  Configure(kV3Settings, dkVireoGlyphV3);
  ASSERT_TRUE(StartRead2());
  EXPECT_EQ(journal_, (std::vector<std::string>{"hid: StartCapture 9"}));
  EXPECT_TRUE(CaptureRunning());
  // The host switches the settings to a serial pad while the HID capture runs.
  Configure(kSerialSettings, dkPennavox);
  journal_.clear();
  CloseCaptureDevice(1, true);
  EXPECT_EQ(journal_, (std::vector<std::string>{"hid: StopCapture 9 1 logo"}));
  EXPECT_FALSE(CaptureRunning());
  // Without a capture the configured kind decides.
  journal_.clear();
  CloseCaptureDevice(0, false);
  EXPECT_EQ(journal_, (std::vector<std::string>{"serial: StopCapture 1 0 -"}));
}

TEST_F(DeviceFamilyRouting, AStartOfAKindWithoutFamilyReachesTheNoDeviceFamily) {
  Configure(std::string(NoPadSettings), dkNoDevice);
  EXPECT_TRUE(StartRead2());  // the recording family answers true
  EXPECT_EQ(journal_, (std::vector<std::string>{"none: StartCapture 0"}));
  CloseCaptureDevice(0, false);
}

TEST_F(DeviceFamilyRouting, PresenceAsksOneFamilyOnce) {
  const struct {
    std::string settings;
    std::string call;
  } cases[] = {
      {kV3Settings, "hid: Present 9"},
      {kSerialSettings, "serial: Present 1"},
      {"000000000000000004Wintab: Tablet", "wintab: Present 5"},  // port 4: Topaz
  };
  for (const auto& c : cases) {
    journal_.clear();
    EXPECT_TRUE(IsRedorAvailable(c.settings));
    EXPECT_EQ(journal_, (std::vector<std::string>{c.call})) << c.settings;
  }
  journal_.clear();
  EXPECT_FALSE(IsRedorAvailable(""));
  EXPECT_TRUE(journal_.empty());
}

TEST_F(DeviceFamilyRouting, TheSearchAsksEachSearchingFamilyInSlotOrder) {
  {
    TFastPadSearch search(false);
    search.Search(AllDeviceKinds);
    EXPECT_TRUE(search.Finished());
    search.Wait();
  }
  EXPECT_EQ(journal_, (std::vector<std::string>{"serial: MakeSearch", "wintab: MakeSearch", "hid: MakeSearch"}));
}

}  // namespace
}  // namespace pvpad
