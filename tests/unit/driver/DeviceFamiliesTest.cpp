// The selector: which family a kind and a settings string go to, and that
// capture control, the presence check and the search reach the families only
// through it (recording families put into the globals stand in for the real ones).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bindings/PvPadCom.h"
#include "capture/SmartSyncThread.h"
#include "devices/hid/HidFamily.h"
#include "devices/hid/HidInputFactory.h"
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

// Kind 0 and every value outside 1..17, negative included, go to NoDevice; 1 is serial, 2 to 5
// Wintab, 7 and 8 the digitizers, and 6 with 9 to 17 HID.
TEST(DeviceFamilySelector, KindTable) {
  struct Case {
    int kind;
    TFamilyId family;
  };
  const Case cases[] = {
      {0, TFamilyId::NoDevice},    {1, TFamilyId::Serial},  {2, TFamilyId::Wintab}, {3, TFamilyId::Wintab},
      {4, TFamilyId::Wintab},  {5, TFamilyId::Wintab},  {6, TFamilyId::Hid},    {7, TFamilyId::Digitizer},
      {8, TFamilyId::Digitizer},     {9, TFamilyId::Hid},     {10, TFamilyId::Hid},   {11, TFamilyId::Hid},
      {12, TFamilyId::Hid},    {13, TFamilyId::Hid},    {14, TFamilyId::Hid},   {15, TFamilyId::Hid},
      {16, TFamilyId::Hid},    {17, TFamilyId::Hid},    {18, TFamilyId::NoDevice},  {255, TFamilyId::NoDevice},
      {-1, TFamilyId::NoDevice},
  };
  for (const Case& c : cases) EXPECT_EQ(FamilyOfKind(c.kind), c.family) << "kind " << c.kind;
}

// The family is read from the text after the 18-character prefix: a case-insensitive wintab, or
// hid followed by a colon; anything else, an empty string included, is serial.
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
  // The journal is held by reference, so it must outlive the family; all five families in a test
  // share the fixture's journal_.
  TRecordingFamily(std::string name, std::vector<std::string>& journal) : FName(std::move(name)), FJournal(journal) {}

  // Records the parsed kind and always answers present, so the tests see which family was asked.
  bool Present(const TParamStrParser& parsed, const std::string&) override {
    Note("Present " + std::to_string(int(parsed.Params.Kind)));
    return true;
  }
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest&) override {
    Note("MakeSearch");
    // No search thread: the search finishes at once with nothing found.
    return nullptr;
  }
  bool StartCapture(DriverGlobals&, const TDeviceParams& params, const TPadDimension&) override {
    Note("StartCapture " + std::to_string(int(params.Kind)));
    return true;
  }
  // The line carries the kind, the lParam and the logo flag as logo or -, so stops can be matched
  // exactly.
  void StopCapture(DriverGlobals&, int kind, int32_t lParam, bool showLogo) override {
    Note("StopCapture " + std::to_string(kind) + " " + std::to_string(lParam) + " " + (showLogo ? "logo" : "-"));
  }
  void OnStartRead(DriverGlobals&) override { Note("OnStartRead"); }
  void ResetForCapture(DriverGlobals&) override { Note("ResetForCapture"); }
  void PrepareCapture(DriverGlobals&) override { Note("PrepareCapture"); }

 private:
  // Each line starts with the family's name, as in hid: StartCapture 9.
  void Note(const std::string& what) { FJournal.push_back(FName + ": " + what); }
  std::string FName;
  std::vector<std::string>& FJournal;
};

// Every slot holds a recording family, so each routed call shows in journal_ with the name of the
// family it reached.
class DeviceFamilyRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    auto& g = root_.Globals;
    std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> families;
    // Names follow the family id order: none, serial, wintab, hid, digitizer.
    const char* names[kFamilyIdCount] = {"none", "serial", "wintab", "hid", "digitizer"};
    for (int i = 0; i < kFamilyIdCount; ++i) families[size_t(i)] = std::make_unique<TRecordingFamily>(names[i], journal_);
    g.globFamilies = std::make_unique<TDeviceFamilies>(std::move(families));
    g.globPSP = std::make_unique<TParamStrParser>();
    g.BioDataLock = std::make_unique<std::mutex>();
    // Capture control takes these locks, so they must exist before any start or stop.
    g.DeviceLock = std::make_unique<std::mutex>();
  }
  void TearDown() override { InstallLibraryRoot(nullptr); }

  void Configure(const std::string& settings, TDeviceKind expected) {
    auto& g = root_.Globals;
    // Parsed under PSPLock after Clear so no value of an earlier settings string remains; the kind
    // check catches a string that parses to another kind.
    std::scoped_lock hold(g.PSPLock);
    g.globPSP->Clear();
    ASSERT_TRUE(g.globPSP->Parse(settings));
    ASSERT_EQ(g.globPSP->Params.Kind, expected);
  }

  // The journal without the steps every start runs on every family.
  std::vector<std::string> OwnCalls() const {
    // The three shared steps run on every family at each start, so they are filtered out to leave
    // the calls routed to one family.
    std::vector<std::string> own;
    for (const std::string& line : journal_)
      if (line.find("OnStartRead") == std::string::npos && line.find("ResetForCapture") == std::string::npos &&
          line.find("PrepareCapture") == std::string::npos)
        own.push_back(line);
    return own;
  }

  TLibraryRoot root_;
  std::vector<std::string> journal_;
};

// Settings of product 0103, which parse to kind 9; kSerialSettings parse to kind 1.
const std::string kV3Settings = "000000000000000001HID: Pad (2A9D/0103/0001/)";
const std::string kSerialSettings = "018052086120026003ZPad USB V3";

TEST_F(DeviceFamilyRouting, TheStopGoesByTheKindTheCaptureStartedWith) {
  Configure(kV3Settings, dkVireoGlyphV3);
  ASSERT_TRUE(StartRead2());
  // The start reaches only the HID family, with kind 9.
  EXPECT_EQ(OwnCalls(), (std::vector<std::string>{"hid: StartCapture 9"}));
  EXPECT_TRUE(CaptureRunning());
  // The host switches the settings to a serial pad while the HID capture runs.
  Configure(kSerialSettings, dkPennavox);
  journal_.clear();
  // The stop goes to the HID family with kind 9, the kind of the running capture, not to serial,
  // which the settings now name.
  CloseCaptureDevice(1, true);
  EXPECT_EQ(journal_, (std::vector<std::string>{"hid: StopCapture 9 1 logo"}));
  EXPECT_FALSE(CaptureRunning());
  // Without a capture the configured kind decides.
  journal_.clear();
  CloseCaptureDevice(0, false);
  // With no capture running the configured serial kind 1 decides; lParam 0 and no logo show as 0
  // -.
  EXPECT_EQ(journal_, (std::vector<std::string>{"serial: StopCapture 1 0 -"}));
}

TEST_F(DeviceFamilyRouting, AStartOfAKindWithoutFamilyReachesTheNoDeviceFamily) {
  Configure(std::string(NoPadSettings), dkNoDevice);
  EXPECT_TRUE(StartRead2());  // the recording family answers true
  // A kind of NoDevice still goes through the selector, to the none slot.
  EXPECT_EQ(OwnCalls(), (std::vector<std::string>{"none: StartCapture 0"}));
  // Stops the capture started above.
  CloseCaptureDevice(0, false);
}

// Each settings string leads to one Present call on one family, carrying the parsed kind: 9 for
// HID, 1 for serial, 5 for Wintab on port 4.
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
  // An empty settings string answers false without asking any family.
  EXPECT_FALSE(IsRedorAvailable(""));
  EXPECT_TRUE(journal_.empty());
}

TEST_F(DeviceFamilyRouting, TheSearchAsksEachSearchingFamilyInSlotOrder) {
  {
    // The block destroys the search before the journal is checked.
    TFastPadSearch search(false);
    // Each recording family returns no search thread, so Finished is true right after Search.
    search.Search(AllDeviceKinds);
    EXPECT_TRUE(search.Finished());
    search.Wait();
  }
  // The none slot is never asked; the others are asked in the order serial, wintab, digitizer,
  // hid.
  EXPECT_EQ(journal_, (std::vector<std::string>{"serial: MakeSearch", "wintab: MakeSearch", "digitizer: MakeSearch",
                                                "hid: MakeSearch"}));
}

// A capture start of each family's kind: the shared steps on every family in
// id order, each step on all before the next, then the start on the kind's
// family alone; the stop on that family alone.
TEST_F(DeviceFamilyRouting, AStartRunsTheSharedStepsOnEveryFamilyThenStartsItsOwn) {
  // Family names in id order, the order in which each shared step visits the families.
  const std::vector<std::string> all = {"none", "serial", "wintab", "hid", "digitizer"};
  const struct {
    std::string settings;
    TDeviceKind kind;
    std::string family;
  } cases[] = {
      {kSerialSettings, dkPennavox, "serial"},
      {"000000000000000004Wintab: Tablet", dkTopaz, "wintab"},
      {kV3Settings, dkVireoGlyphV3, "hid"},
      {"000000000000000001HID: TabletPC HID (056A/1001/000D/)", dkWacomTabletPC, "digitizer"},
      {std::string(NoPadSettings), dkNoDevice, "none"},
  };
  root_.StartupGate.Started = true;  // StartReadFoo's own start-up call returns at once
  // Each case starts, checks and stops its own capture, so the next case begins with none running.
  for (const auto& c : cases) {
    Configure(c.settings, c.kind);
    journal_.clear();
    ASSERT_TRUE(StartReadFoo()) << c.settings;
    std::vector<std::string> expected;
    // Expected: OnStartRead on all five, then ResetForCapture on all five, then PrepareCapture on
    // all five, then StartCapture on the kind's family.
    for (const char* step : {"OnStartRead", "ResetForCapture", "PrepareCapture"})
      for (const std::string& family : all) expected.push_back(family + ": " + step);
    expected.push_back(c.family + ": StartCapture " + std::to_string(int(c.kind)));
    EXPECT_EQ(journal_, expected) << c.settings;
    journal_.clear();
    CloseCaptureDevice(0, false);
    EXPECT_EQ(journal_, (std::vector<std::string>{c.family + ": StopCapture " + std::to_string(int(c.kind)) + " 0 -"}))
        << c.settings;
  }
  // Restored so later tests see the start-up gate as not started.
  root_.StartupGate.Started = false;
}

// Kinds 7 and 8 reach the digitizers for presence, start and stop (their
// search is the HID slot's, above); the HID pads' family sees none of it.
TEST_F(DeviceFamilyRouting, TheDigitizerKindsReachTheDigitizersFamily) {
  // Two HID-style settings strings that parse to the digitizer kinds, not to a HID pad kind.
  const struct {
    std::string settings;
    TDeviceKind kind;
  } cases[] = {
      {"000000000000000001HID: External HID (056A/0062/0001/)", dkWacomExternal},
      {"000000000000000001HID: TabletPC HID (056A/1001/000D/)", dkWacomTabletPC},
  };
  for (const auto& c : cases) {
    const std::string kind = std::to_string(int(c.kind));
    journal_.clear();
    // Presence takes the settings string directly, so it is checked before Configure.
    EXPECT_TRUE(IsRedorAvailable(c.settings));
    EXPECT_EQ(journal_, (std::vector<std::string>{"digitizer: Present " + kind})) << c.settings;
    Configure(c.settings, c.kind);
    journal_.clear();
    ASSERT_TRUE(StartRead2());
    // OwnCalls drops the shared steps, leaving the start and the stop, both on the digitizers
    // family.
    CloseCaptureDevice(0, false);
    EXPECT_EQ(OwnCalls(), (std::vector<std::string>{"digitizer: StartCapture " + kind,
                                                    "digitizer: StopCapture " + kind + " 0 -"}))
        << c.settings;
  }
}

// A HID pad that is there or not, with no pad library behind it.
class TPresenceModel final : public THidInputBase {
 public:
  // Answers presence from a fixed flag while taking VID, PID and serial like a real pad; SetMode
  // always fails since no pad library is behind it.
  TPresenceModel(uint32_t vid, uint32_t pid, const std::string& serial, TPvPadCom& padCom, bool available)
      : THidInputBase(vid, pid, serial, padCom), FAvailable(available) {}
  bool IsAvailable(const std::string&) override { return FAvailable; }
  bool SetMode(THidMode) override { return false; }

 private:
  bool FAvailable;
};

// The HID family's presence through the selector: a first-generation pad (kind
// 6) that is there also asks the identity exchange, whose answer decides; a
// later pad (kind 9) never asks it, nor does a pad that is not there.
TEST_F(DeviceFamilyRouting, OnlyAFirstGenerationPadsPresenceAsksForItsIdentity) {
  // Settings of product 0101, which parse to the first-generation kind 6.
  const std::string v1Settings = "000000000000000001HID: Pad (2A9D/0101/0001/)";
  const struct {
    std::string settings;
    TDeviceKind kind;
    bool there;
    bool identity;  // GetDeviceID's answer
    bool present;
    bool asked;
  } cases[] = {
      {v1Settings, dkVireoGlyphV1, true, true, true, true},
      {v1Settings, dkVireoGlyphV1, true, false, false, true},
      {v1Settings, dkVireoGlyphV1, false, true, false, false},
      {kV3Settings, dkVireoGlyphV3, true, false, true, false},
      {kV3Settings, dkVireoGlyphV3, false, true, false, false},
  };
  auto& g = root_.Globals;
  TPvPadCom unloaded;
  for (const auto& c : cases) {
    Configure(c.settings, c.kind);
    THidFamilyServices services;
    // Records each identity request with the kind it carries and answers with the case's identity.
    services.GetDeviceID = [this, identity = c.identity](const TDeviceParams& params) {
      journal_.push_back("GetDeviceID " + std::to_string(int(params.Kind)));
      return identity;
    };
    auto hid = std::make_unique<THidFamily>(std::move(services));
    // A reference kept before ownership moves into the family table; valid while globFamilies
    // holds that table.
    THidFamily& family = *hid;
    std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> families;
    const char* names[kFamilyIdCount] = {"none", "serial", "wintab", "hid", "digitizer"};
    for (int i = 0; i < kFamilyIdCount; ++i) families[size_t(i)] = std::make_unique<TRecordingFamily>(names[i], journal_);
    // The HID slot gets the real family; the other slots record as before.
    families[size_t(TFamilyId::Hid)] = std::move(hid);
    g.globFamilies = std::make_unique<TDeviceFamilies>(std::move(families));
    // Startup runs before any presence check and Shutdown after it, once per case.
    family.Startup(g);
    // The factory for the case's kind is swapped for one that builds a TPresenceModel with the
    // configured PID and the case's availability; the returned previous factory is put back below
    // so later tests keep the original.
    const auto previous = THidInputFactory::RegisterClass(
        c.kind, [&unloaded, there = c.there, pid = g.globPSP->Params.HID_PID](uint32_t vid, const std::string& serial) {
          return std::make_unique<TPresenceModel>(vid, pid, serial, unloaded, there);
        });
    // Cleared so only the GetDeviceID calls made during the presence check remain.
    journal_.clear();
    // A later pad is present when it is there; a first-generation pad only when it is there and
    // its identity answer is true.
    EXPECT_EQ(IsRedorAvailable(c.settings), c.present) << c.settings << " there " << c.there;
    const std::vector<std::string> expected =
        c.asked ? std::vector<std::string>{"GetDeviceID " + std::to_string(int(c.kind))} : std::vector<std::string>{};
    EXPECT_EQ(journal_, expected) << c.settings << " there " << c.there;
    THidInputFactory::RegisterClass(c.kind, previous);
    family.Shutdown(g);
  }
}

}  // namespace
}  // namespace pvpad
