// getPID on a serial pad that gives its identity only when the user presses
// its button, and the pad-ID exchanges a shut-down cuts short, through the
// exported API of the installed library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "WaitUntil.h"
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

// An exchange that waits for a press no one gives, on a host of its own.
struct TWaitingExchange {
  std::shared_ptr<TInstalledLibrary> library;
  std::unique_ptr<virt::VirtualSerialPad> pad;  // the serial rows'
  std::function<bool()> call;                   // the export; true when it answers success
  std::function<bool()> waiting;                // the exchange waits for the press
  std::function<bool()> stopped;                // the exchange's capture is stopped, nothing of it kept
  std::function<bool()> nextCapture;            // a capture after the shut-down starts
  std::vector<std::string> order;               // log lines, in this order
};

constexpr const char* kWorkerStarted = "TSyncPidTF.ShowModal: starting the worker, time limit 120000 ms.";
constexpr const char* kSerialWorkerEnded = "TPIDTakerV2.Execute: exiting.";
constexpr const char* kExchangeCancelled = "TSyncPidTF.ShowModal: result 2.";
constexpr const char* kShutdownBegins = "FinalizeDLL: step 1.";
constexpr auto kReturnGuard = 5s;
constexpr uint8_t kKeyWriteCommand = 6;
constexpr const char* kExchangeV1Serial = "V1EXCHANGE";
constexpr const char* kExchangeKey = "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef\x11\x22\x33\x44"
                                     "\x55\x66\x77\x88";
constexpr uint8_t kExchangeKeySize = 24;
constexpr uint32_t kLongTimeLimitMs = 120000;

bool HasLine(TInstalledLibrary& library, const std::string& text) { return FindLine(library.LogLines(), text) >= 0; }

std::unique_ptr<virt::VirtualSerialPad> PressIdentityPad(const char* type, int probes) {
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType(type);
  options.ComNumber = kCom;
  options.AnswerDelay = 5ms;
  options.Speed = 0;
  options.IdentityOnPress = true;
  options.IdentityAtOpens = probes;
  options.Identity = {0x21, 0x43, 0x65, 0x07, 0x19};
  auto pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  EXPECT_TRUE(pad->Start(&error)) << error;
  return pad;
}

// The serial rows' waits: the worker has started and holds the port open;
// the port is closed again.
void SerialWaits(TWaitingExchange& x, TCaptureHost& host) {
  virt::VirtualSerialPad* pad = x.pad.get();
  x.waiting = [&host, pad] { return HasLine(host, kWorkerStarted) && pad->Opens() > pad->Closes(); };
  x.stopped = [pad] { return pad->Opens() == pad->Closes(); };
}

TWaitingExchange GetPidOfASerialPad() {
  TWaitingExchange x;
  x.pad = PressIdentityPad("zpad-usb", 0);
  auto host = std::make_shared<TCaptureHost>();
  x.library = host;
  const std::string settings = SerialSettings({}, kCom, x.pad->Options().Type.ExpectedName);
  ShortText s = Short(settings), reserved = Short("");
  EXPECT_TRUE(host->setPadSettings(s.data(), reserved.data()));
  auto getPID = host->Function<decltype(&::getPID)>("getPID");
  x.call = [getPID] {
    PIDType pid{};
    ShortText none = Short("");
    return getPID(&pid, none.data()) != 0;
  };
  SerialWaits(x, *host);
  x.nextCapture = [host, settings] { return host->Start(settings, false) && host->Stop(); };
  x.order = {kSerialWorkerEnded, kExchangeCancelled, kShutdownBegins};
  return x;
}

// Every command the first-generation pad got, oldest first.
std::vector<std::vector<uint8_t>> ExchangePadCommands(THidPadHost& host) {
  return host.Commands(host.Pad(kExchangeV1Serial));
}

std::string HidKeyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return std::string(config ? config : "") + "/Pennavox/Driver/hidkeys.ini";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TWaitingExchange SetAesKeyOfAFirstGenerationPad() {
  TWaitingExchange x;
  std::filesystem::remove(HidKeyFile());
  auto host = std::make_shared<THidPadHost>(
      std::string("[hid pad]\nkind = vireoGlyph V1\nserial = ") + kExchangeV1Serial + "\nrelease = 0x0200\n", "");
  x.library = host;
  host->SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_PAD_ID_BEEP, 0);
  const std::string settings =
      std::string("000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/") + kExchangeV1Serial + ")";
  ShortText s = Short(settings), reserved = Short("");
  EXPECT_TRUE(host->setPadSettings(s.data(), reserved.data()));
  auto setAESKey = host->Function<decltype(&::SetAESKey)>("SetAESKey");
  x.call = [setAESKey] { return setAESKey(kExchangeKey, kExchangeKeySize) != 0; };
  // The key went out; the pad waits for its button.
  x.waiting = [host] {
    const auto sent = ExchangePadCommands(*host);
    const auto keyWrite = [](const std::vector<uint8_t>& c) { return c.size() > 1 && c[1] == kKeyWriteCommand; };
    return HasLine(*host, kWorkerStarted) && std::any_of(sent.begin(), sent.end(), keyWrite);
  };
  // The worker put the pad back in standby before it ended; the store took no key.
  x.stopped = [] { return FileText(HidKeyFile()).find(kExchangeV1Serial) == std::string::npos; };
  x.nextCapture = [host, settings] { return host->Start(settings) && host->Stop(); };
  x.order = {"TSyncPidThreadHidWrite.Execute: exiting.", kExchangeCancelled, kShutdownBegins};
  return x;
}

TWaitingExchange SilentConfigurationOfAKqPad() {
  TWaitingExchange x;
  // The search's probe sees the identity; GetDeviceID's exchange needs the press.
  x.pad = PressIdentityPad("kq-usb", 1);
  auto host = std::make_shared<TCaptureHost>();
  x.library = host;
  x.call = [host] {
    ShortText command = Short(""), settings = Short("silent");
    return host->configurePad(command.data(), 0, 0, 0, settings.data(), 255) != 0;
  };
  SerialWaits(x, *host);
  const std::string settings = SerialSettings({}, kCom, x.pad->Options().Type.ExpectedName);
  x.nextCapture = [host, settings] { return host->Start(settings, false) && host->Stop(); };
  x.order = {kSerialWorkerEnded, kExchangeCancelled, "configurePad: finish.", kShutdownBegins};
  return x;
}

// FinalizeDLL on another thread while a pad-ID exchange waits for the press:
// the exchange ends as cancelled at once, its capture stopped before the
// shut-down frees what it uses, and the next capture starts on the pad.
TEST(PadIdExchange, FinalizeDllWhileTheExchangeWaitsCancelsIt) {
  // The time limit is far off; the key store starts and ends empty.
  struct TLongTimeLimit {
    TLongTimeLimit() {
      platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", kLongTimeLimitMs);
    }
    ~TLongTimeLimit() {
      platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
      std::filesystem::remove(HidKeyFile());
    }
  } limit;
  struct Row {
    const char* name;
    TWaitingExchange (*make)();
  } rows[] = {
      {"getPID, ZPad USB V3", GetPidOfASerialPad},
      {"SetAESKey, a first-generation pad never pressed", SetAesKeyOfAFirstGenerationPad},
      {"configurePad(\"silent\"), GetDeviceID of a KQ pad", SilentConfigurationOfAKqPad},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TWaitingExchange x = row.make();
    auto finalize = x.library->Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
    auto pending = std::async(std::launch::async, x.call);
    ASSERT_TRUE(test::WaitUntil(x.waiting)) << "the exchange waits for the press";
    std::thread([&] { finalize(1); }).join();
    ASSERT_EQ(pending.wait_for(kReturnGuard), std::future_status::ready) << "the call did not end with the shut-down";
    EXPECT_FALSE(pending.get());
    EXPECT_TRUE(InOrder(x.library->LogLines(), x.order));
    EXPECT_TRUE(test::WaitUntil(x.stopped)) << "the exchange's capture is stopped";
    EXPECT_TRUE(x.nextCapture());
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
