// getPID on a serial pad that gives its identity only when the user presses
// its button, and the pad-ID exchanges a shut-down cuts short, through the
// exported API of the installed library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "WaitUntil.h"
#include "WaitingExchange.h"
#include "platform/Registry.h"

namespace pvpad::e2e {
namespace {

constexpr int kCom = 207;
constexpr const char* kDriverKey = "SOFTWARE\\Pennavox\\Driver";

class PadIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 6000);
    virt::VirtualSerialPadOptions options;
    options.Type = *virt::FindSerialPadType(PadType());
    options.ComNumber = kCom;
    options.AnswerDelay = 5ms;
    options.Speed = 0;
    options.IdentityOnPress = true;
    options.Identity = {0x21, 0x43, 0x65, 0x07, 0x19};
    pad = std::make_unique<virt::VirtualSerialPad>(options);
    std::string error;
    ASSERT_TRUE(pad->Start(&error)) << error;
    ShortText settings = Short(SerialSettings({}, kCom, options.Type.ExpectedName)), reserved = Short("");
    ASSERT_TRUE(host.setPadSettings(settings.data(), reserved.data()));
  }
  void TearDown() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
  }
  virtual const char* PadType() const { return "zpad-usb"; }
  // getPID while the user presses the button once the pad is open (or never).
  bool GetPID(bool press, PIDType& pid) {
    std::thread user([&] {
      if (!press) return;
      // The exchange's capture runs: a press from now on is taken.
      if (!test::WaitUntil([&] { return Logged("TPIDTakerV2.Execute: capture started."); })) return;
      pad->PressButton();
    });
    ShortText reserved = Short("");
    const bool result = getPID(&pid, reserved.data()) != 0;
    user.join();
    return result;
  }
  bool Logged(const std::string& prefix) {
    const auto lines = host.LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(prefix) != std::string::npos; });
  }

  TCaptureHost host;
  decltype(&::getPID) getPID = host.Function<decltype(&::getPID)>("getPID");
  std::unique_ptr<virt::VirtualSerialPad> pad;
};

TEST_F(PadIdentity, APressGivesTheIdentityAndTheMessage) {
  PIDType pid{};
  ASSERT_TRUE(GetPID(true, pid));
  EXPECT_EQ(std::vector<uint8_t>(pid.bytes, pid.bytes + 5), (std::vector<uint8_t>{0x21, 0x43, 0x65, 0x07, 0x19}));
  EXPECT_TRUE(Logged("MessageBox: PAD ID: Congratulations!"));
  EXPECT_FALSE(Logged("MessageBeep: information."));
  EXPECT_TRUE(pad->WaitForCloses(1, 5s)) << "the exchange's capture is stopped";
}

TEST_F(PadIdentity, OptionBit4BeepsInsteadOfTheMessage) {
  host.SetDriverOptions(0x10 | 0x4, 0);
  PIDType pid{};
  ASSERT_TRUE(GetPID(true, pid));
  EXPECT_EQ(pid.bytes[0], 0x21);
  EXPECT_FALSE(Logged("MessageBox: PAD ID"));
  EXPECT_TRUE(Logged("MessageBeep: information."));
}

TEST_F(PadIdentity, NoPressEndsAtTheTimeLimitWithTheCaptureStopped) {
  platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", 2500);
  PIDType pid{};
  EXPECT_FALSE(GetPID(false, pid));
  EXPECT_EQ(std::vector<uint8_t>(pid.bytes, pid.bytes + 5), std::vector<uint8_t>(5, 0));
  EXPECT_TRUE(Logged("TSyncPidTF.ShowModal: time limit reached."));
  EXPECT_FALSE(Logged("MessageBox: PAD ID"));
  EXPECT_TRUE(pad->WaitForCloses(1, 5s));
}

constexpr auto kReturnGuard = 5s;

// FinalizeDLL on another thread while a pad-ID exchange waits for the press:
// the exchange ends as cancelled at once, its capture stopped before the
// shut-down frees what it uses, and the next capture records the pad's script.
TEST(PadIdExchange, FinalizeDllWhileTheExchangeWaitsCancelsIt) {
  const exchange::TLongTimeLimit limit;
  for (const exchange::TExchangeRow& row : exchange::WaitingExchangeRows(kCom)) {
    SCOPED_TRACE(row.name);
    exchange::TWaitingExchange x = row.make();
    auto finalize = x.library->Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
    auto pending = std::async(std::launch::async, x.call);
    ASSERT_TRUE(test::WaitUntil(x.waiting)) << "the exchange waits for the press";
    std::thread([&] { finalize(1); }).join();
    ASSERT_EQ(pending.wait_for(kReturnGuard), std::future_status::ready) << "the call did not end with the shut-down";
    EXPECT_FALSE(pending.get());
    std::vector<std::string> order{x.workerEnded};
    order.insert(order.end(), x.order.begin(), x.order.end());
    EXPECT_TRUE(InOrder(x.library->LogLines(), order));
    EXPECT_TRUE(test::WaitUntil(x.stopped)) << "the exchange's capture is stopped";
    x.nextCapture();
  }
}

class PadIdentityWithDisplay : public PadIdentity {
 protected:
  const char* PadType() const override { return "zpad-usb-lcd"; }
};

// The exchange writes its prompt in the built-in code page 437 font, which it
// loads into the pad first.
TEST_F(PadIdentityWithDisplay, ThePadReceivesTheFont) {
  PIDType pid{};
  ASSERT_TRUE(GetPID(true, pid));
  const virt::SerialDisplay display = pad->Display();
  EXPECT_GE(display.FontLoads(), 1);
  const std::vector<uint8_t>& font = display.Font();
  ASSERT_EQ(font.size(), 2048u);
  EXPECT_EQ(std::vector<uint8_t>(font.begin() + 0x41 * 8, font.begin() + 0x42 * 8),
            (std::vector<uint8_t>{0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(font.begin() + 0x20 * 8, font.begin() + 0x21 * 8), std::vector<uint8_t>(8, 0));
}

}  // namespace
}  // namespace pvpad::e2e
