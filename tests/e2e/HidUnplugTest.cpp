// HID pads that go away mid-capture or during the start, and a sign start
// that fails: the driver loaded as a host loads it, the pad unplugged by
// loading a pads file without it. The factory's object must be given back
// on every way out, so another pad captures and the first one, plugged back,
// answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;

struct TUnplugKind {
  int Kind;
  const char* ProductName;
  const char* Pid;
  uint8_t HeldBack;  // a command of the start whose answer is held back
};

std::ostream& operator<<(std::ostream& os, const TUnplugKind& k) { return os << "kind " << k.Kind; }

const TUnplugKind kUnplugKinds[] = {
    {6, "vireoGlyph V1", "0101", 12},
    {9, "vireoGlyph V3", "0103", 12},
    {13, "vireoGlyph Roamix", "0213", 101},
};

const std::vector<TPenEvent> kStrokes = {
    {TPenEvent::Down, 0},           {TPenEvent::Move, 0, 100, 200, 300}, {TPenEvent::Move, 10, 150, 260, 400},
    {TPenEvent::Move, 30, 260, 310, 450}, {TPenEvent::Up, 41},
};

constexpr const char* kFirst = "123456789";
constexpr const char* kSecond = "223456789";

std::string Pad(const TUnplugKind& k, const char* serial) {
  return std::string("[hid ") + serial + "]\nkind = " + k.ProductName + "\nserial = " + serial +
         "\nrelease = 0x0200\nscript = strokes.txt\n\n";
}

std::string Settings(const TUnplugKind& k, const char* serial) {
  return std::string("000000000000000001HID: ") + k.ProductName + " (2A9E/" + k.Pid + "/0000/" + serial + ")";
}

class HidUnplug : public ::testing::TestWithParam<TUnplugKind> {
 protected:
  void SetUp() override {
    const TUnplugKind k = GetParam();
    host_ = std::make_unique<THidPadHost>(Pad(k, kFirst) + Pad(k, kSecond), ScriptText(kStrokes));
    host_->SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_TRANSPARENT_FILTER, 0);
    std::ofstream(Only(kSecond)) << Pad(k, kSecond);
  }
  std::string Only(const char* serial) const { return host_->Folder() + "/only-" + serial + ".ini"; }
  void Load(const std::string& file) {
    EXPECT_EQ(host_->PadCom<decltype(&PvVirtualLoad)>("PvVirtualLoad")(file.c_str()), 0u);
  }
  // Frames of a capture of a pad that plays its script.
  std::size_t Captured(const char* serial) {
    EXPECT_TRUE(host_->WaitPlayback(host_->Pad(serial)));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (host_->FramesEx().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return host_->FramesEx().size();
  }
  // The second pad captures its script; the first, plugged back, answers its options.
  void OthersStillWork() {
    const TUnplugKind k = GetParam();
    ASSERT_TRUE(host_->Start(Settings(k, kSecond)));
    EXPECT_GT(Captured(kSecond), 0u);
    EXPECT_TRUE(host_->Stop());
    Load(host_->PadsFile());
    ShortText settings = Short(Settings(k, kFirst)), reserved = Short("");
    ASSERT_NE(host_->setPadSettings(settings.data(), reserved.data()), 0);
    if (k.Kind == 6) {
      PVSystemTime time{};
      EXPECT_NE(host_->GetDeviceClock(&time), 0);
    } else {
      EXPECT_NE(host_->isRedorAvailable(settings.data()), 0);
      THidInputVGEncryptedFirmwareVersion version{};
      EXPECT_NE(host_->GetDeviceFirmwareVersion(0, &version), 0);
    }
    const auto lines = host_->LogLines();
    EXPECT_FALSE(Logged(lines, "MessageBox:"));
    EXPECT_FALSE(Logged(lines, "Unhandled exception"));
    EXPECT_FALSE(Logged(lines, "StartRead2: HidInput cannot be created."));
  }

  std::unique_ptr<THidPadHost> host_;
};

TEST_P(HidUnplug, APadUnpluggedMidCaptureIsClosedAndGivenBack) {
  const TUnplugKind k = GetParam();
  ASSERT_TRUE(host_->Start(Settings(k, kFirst)));
  const std::size_t frames = Captured(kFirst);
  ASSERT_GT(frames, 0u);
  Load(Only(kSecond));
  EXPECT_TRUE(host_->Stop());
  // Reports may still come between the count and the unplug: none is lost.
  EXPECT_GE(host_->FramesEx().size(), frames) << "the frames stay for the host";
  EXPECT_TRUE(Logged(host_->LogLines(), "stopCapture: HID instance released."));
  OthersStillWork();
}

TEST_P(HidUnplug, APadUnpluggedDuringTheStartIsGivenBack) {
  const TUnplugKind k = GetParam();
  const uint32_t first = host_->Pad(kFirst);
  // The answer never comes while the pad is there: the start waits for it when the pad goes.
  host_->SetValue(first, PVV_VALUE_COMMAND_DELAY + k.HeldBack, 600000);
  std::atomic<bool> startReturned{false}, unpluggedDuringStart{false};
  std::thread user([&] {
    EXPECT_TRUE(test::WaitUntil([&] {
      const auto sent = host_->Features(first);
      return std::any_of(sent.begin(), sent.end(), [&](const auto& c) { return c.first == k.HeldBack; });
    })) << "the start sent no command " << int(k.HeldBack) << " in 30 s";
    unpluggedDuringStart = !startReturned;
    Load(Only(kSecond));
  });
  EXPECT_FALSE(host_->Start(Settings(k, kFirst)));
  startReturned = true;
  user.join();
  EXPECT_TRUE(unpluggedDuringStart) << "the start gave up before the pad went";
  EXPECT_EQ(host_->GetPVPadError(), 1);
  OthersStillWork();
}

INSTANTIATE_TEST_SUITE_P(Kinds, HidUnplug, ::testing::ValuesIn(kUnplugKinds));

// A sign switch the pad switches to but does not confirm while the start
// waits: the start fails, the pad goes back to stand-by and nothing of the
// aborted start stays in the record.
TEST(HidFailedStart, ALateModeAnswerLeavesStandByAndNoFrames) {
  const THidKind kind = kEncryptedKinds[0];
  THidPadHost host(kind, ScriptText(kStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  // Later than the test runs, whatever the machine's load: the pen reports
  // of the switch flow while no answer comes.
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 1, 600000);
  EXPECT_FALSE(host.Start(HidSettings(kind)));
  EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_SIGN_MODE_REFUSED);
  // The start has returned: what it sent and recorded is complete.
  std::vector<std::pair<int, int>> modes;
  for (const auto& c : host.Features(pad))
    if (c.first == 1) modes.push_back(c);
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back(), std::make_pair(1, 1)) << "stand-by last";
  EXPECT_EQ(host.FramesEx().size(), 0u);
  // The object was given back: the same pad starts when it answers in time
  // (the unanswered switches stay unanswered).
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 1, 0);
  EXPECT_TRUE(host.Start(HidSettings(kind)));
  EXPECT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e
