#pragma once
// Pad-ID exchanges that wait for a press no one gives, each on a host of its
// own, for the shut-down tests with and without a display: getPID on a
// serial pad, SetAESKey on a first-generation pad, and a silent configurePad
// in GetDeviceID's exchange. After the shut-down, a capture on the pad
// records the pad's script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "SerialExpectedFrames.h"
#include "WaitUntil.h"
#include "platform/Registry.h"
#include "script/StrokeScript.h"

namespace pvpad::e2e::exchange {

struct TWaitingExchange {
  std::shared_ptr<TInstalledLibrary> library;
  std::unique_ptr<virt::VirtualSerialPad> pad;  // the serial rows'
  std::function<bool()> call;                   // the export; true when it answers success
  std::function<bool()> waiting;                // headless: the exchange waits for the press
  std::function<bool()> stopped;                // the exchange's capture is stopped, nothing of it kept
  // A capture after the shut-down records the pad's script (its failures added).
  std::function<void()> nextCapture;
  // Log lines in this order: the worker's end (logged when it had started),
  // then the rest.
  std::string workerEnded;
  std::vector<std::string> order;
};

inline constexpr const char* kWorkerStarted = "TSyncPidTF.ShowModal: starting the worker, time limit 120000 ms.";
inline constexpr const char* kSerialWorkerEnded = "TPIDTakerV2.Execute: exiting.";
inline constexpr const char* kExchangeCancelled = "TSyncPidTF.ShowModal: result 2.";
inline constexpr const char* kShutdownBegins = "FinalizeDLL: step 1.";
inline constexpr const char* kDriverKey = "SOFTWARE\\Pennavox\\Driver";
inline constexpr uint8_t kKeyWriteCommand = 6;
inline constexpr const char* kExchangeV1Serial = "V1EXCHANGE";
inline constexpr const char* kExchangeKey =
    "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef\x11\x22\x33\x44\x55\x66\x77\x88";
inline constexpr uint8_t kExchangeKeySize = 24;
inline constexpr uint32_t kLongTimeLimitMs = 120000;
// One stroke for the first-generation pad's capture after the shut-down.
inline std::vector<TPenEvent> V1ExchangeStroke() {
  return {{TPenEvent::Down, 0},
          {TPenEvent::Move, 0, 300, 200, 80},
          {TPenEvent::Move, 9, 350, 260, 120},
          {TPenEvent::Move, 17, 420, 300, 200},
          {TPenEvent::Up, 30}};
}

// The time limit is far off while the rows run; the key store starts and ends empty.
inline std::string HidKeyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return std::string(config ? config : "") + "/Pennavox/Driver/hidkeys.ini";
}
struct TLongTimeLimit {
  TLongTimeLimit() {
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit", kLongTimeLimitMs);
  }
  ~TLongTimeLimit() {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kDriverKey, "PadIdTimeLimit");
    std::filesystem::remove(HidKeyFile());
  }
  TLongTimeLimit(const TLongTimeLimit&) = delete;
  TLongTimeLimit& operator=(const TLongTimeLimit&) = delete;
};

inline bool HasLine(TInstalledLibrary& library, const std::string& text) {
  return FindLine(library.LogLines(), text) >= 0;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::unique_ptr<virt::VirtualSerialPad> PressIdentityPad(const char* type, int com, int probes) {
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType(type);
  options.ComNumber = com;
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
// the port is closed again. The next capture gets the sample signature's frames.
inline void SerialWaits(TWaitingExchange& x, TCaptureHost& host) {
  virt::VirtualSerialPad* pad = x.pad.get();
  x.waiting = [&host, pad] { return HasLine(host, kWorkerStarted) && pad->Opens() > pad->Closes(); };
  x.stopped = [pad] { return pad->Opens() == pad->Closes(); };
}
inline std::function<void()> SerialNextCapture(TCaptureHost& host, virt::VirtualSerialPad& pad,
                                               const std::string& settings) {
  return [&host, &pad, settings] {
    ASSERT_TRUE(host.Start(settings, false));
    const virt::StrokeScript& script = virt::SampleSignature();
    const std::vector<TExpectedFrame> expected = ExpectedSerialFrames(script, pad.Options().Type, false);
    // The pad's identity (and with it the end of its answer) comes at the press.
    pad.PressButton();
    pad.Play(script);
    EXPECT_TRUE(host.WaitForFrames(expected.size()));
    EXPECT_TRUE(pad.WaitIdle(10s));
    EXPECT_TRUE(host.Stop());
    EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
  };
}

inline TWaitingExchange GetPidOfASerialPad(int com) {
  TWaitingExchange x;
  x.pad = PressIdentityPad("zpad-usb", com, 0);
  auto host = std::make_shared<TCaptureHost>();
  x.library = host;
  const std::string settings = SerialSettings({}, com, x.pad->Options().Type.ExpectedName);
  ShortText s = Short(settings), reserved = Short("");
  EXPECT_TRUE(host->setPadSettings(s.data(), reserved.data()));
  auto getPID = host->Function<decltype(&::getPID)>("getPID");
  x.call = [getPID] {
    PIDType pid{};
    ShortText none = Short("");
    return getPID(&pid, none.data()) != 0;
  };
  SerialWaits(x, *host);
  x.nextCapture = SerialNextCapture(*host, *x.pad, settings);
  x.workerEnded = kSerialWorkerEnded;
  x.order = {kExchangeCancelled, kShutdownBegins};
  return x;
}

inline TWaitingExchange SetAesKeyOfAFirstGenerationPad() {
  TWaitingExchange x;
  std::filesystem::remove(HidKeyFile());
  auto host = std::make_shared<THidPadHost>(
      std::string("[hid pad]\nkind = vireoGlyph V1\nserial = ") + kExchangeV1Serial +
          "\nrelease = 0x0200\nscript = strokes.txt\n",
      ScriptText(V1ExchangeStroke()));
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
    const auto sent = host->Commands(host->Pad(kExchangeV1Serial));
    const auto keyWrite = [](const std::vector<uint8_t>& c) { return c.size() > 1 && c[1] == kKeyWriteCommand; };
    return HasLine(*host, kWorkerStarted) && std::any_of(sent.begin(), sent.end(), keyWrite);
  };
  // The worker put the pad back in standby before it ended; the store took no key.
  x.stopped = [] { return FileText(HidKeyFile()).find(kExchangeV1Serial) == std::string::npos; };
  // The pad, given no key, sends its stroke plain; the filter keeps every point.
  x.nextCapture = [host, settings] {
    host->SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_PAD_ID_BEEP | PVPAD_OPT_TRANSPARENT_FILTER, 0);
    const std::vector<TDataFrameEx> expected = V1Frames(V1ExchangeStroke());
    ASSERT_TRUE(host->Start(settings));
    // The pad-communication library started again with the driver: the pad's handle is this start's.
    EXPECT_TRUE(host->WaitPlayback(host->Pad(kExchangeV1Serial)));
    EXPECT_TRUE(test::WaitUntil([&] { return host->FramesEx().size() >= expected.size(); }));
    EXPECT_TRUE(host->Stop());
    const std::vector<TDataFrameEx> frames = host->FramesEx();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].x, expected[i].x) << "frame " << i;
      EXPECT_EQ(frames[i].y, expected[i].y) << "frame " << i;
      EXPECT_EQ(frames[i].z, expected[i].z) << "frame " << i;
      EXPECT_EQ(frames[i].LineNumber, expected[i].LineNumber) << "frame " << i;
    }
  };
  x.workerEnded = "TSyncPidThreadHidWrite.Execute: exiting.";
  x.order = {kExchangeCancelled, kShutdownBegins};
  return x;
}

inline TWaitingExchange SilentConfigurationOfAKqPad(int com) {
  TWaitingExchange x;
  // The search's probe sees the identity; GetDeviceID's exchange needs the press.
  x.pad = PressIdentityPad("kq-usb", com, 1);
  auto host = std::make_shared<TCaptureHost>();
  x.library = host;
  x.call = [host] {
    ShortText command = Short(""), settings = Short("silent");
    return host->configurePad(command.data(), 0, 0, 0, settings.data(), 255) != 0;
  };
  SerialWaits(x, *host);
  const std::string settings = SerialSettings({}, com, x.pad->Options().Type.ExpectedName);
  x.nextCapture = SerialNextCapture(*host, *x.pad, settings);
  x.workerEnded = kSerialWorkerEnded;
  x.order = {kExchangeCancelled, "configurePad: finish.", kShutdownBegins};
  return x;
}

struct TExchangeRow {
  const char* name;
  std::function<TWaitingExchange()> make;
};
inline std::vector<TExchangeRow> WaitingExchangeRows(int com) {
  return {
      {"getPID, ZPad USB V3", [com] { return GetPidOfASerialPad(com); }},
      {"SetAESKey, a first-generation pad never pressed", [] { return SetAesKeyOfAFirstGenerationPad(); }},
      {"configurePad(\"silent\"), GetDeviceID of a KQ pad", [com] { return SilentConfigurationOfAKqPad(com); }},
  };
}

}  // namespace pvpad::e2e::exchange
