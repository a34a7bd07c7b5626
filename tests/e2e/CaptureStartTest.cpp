// How a capture start finds, confirms or misses the pad, through the
// installed library: the quick check, the option that skips it, the port
// names, the settings the registry keeps, and startRead / stopRead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "SerialExpectedFrames.h"
#include "TestEnvironment.h"

namespace pvpad::e2e {
namespace {

constexpr int kCom = 202;
// Every open after the stop answers: the rest of the search and the capture.
constexpr int kAnswersAfterTheStop = 16;
const virt::SerialPadType& ZPad() { return *virt::FindSerialPadType("zpad-usb"); }
const std::array<uint8_t, 5> kZPadId{0x12, 0x34, 0x56, 0x78, 0x1A};

std::string StoredSettings(TCaptureHost& host) {
  ShortText stored(256, 0);
  host.GetRegistryPadSettings(stored.data());
  return FromShort(stored.data());
}

TEST(CaptureStart, AMissingPadIsNotFoundAndNothingOpens) {
  TCaptureHost host;
  EXPECT_FALSE(host.Start(SerialSettings(kZPadId, kCom, "ZPad USB V3")));
  EXPECT_EQ(host.GetPVPadError(), 0);
  const auto lines = host.LogLines();
  EXPECT_TRUE(InOrder(lines, {"startCapture: calling FastGetDeviceSettings.", "FastGetDeviceSettings: try 2",
                              "FastGetDeviceSettings: Result2 = False", "startCapture: unable to locate serial device."}));
  EXPECT_EQ(FindLine(lines, "StartReadFoo: Entering."), -1);
}

// The number of quick checks follows option 6; 0, and the values a host
// meant as negative (2^31 and up), make one.
TEST(CaptureStart, SearchTriesFollowTheOptionAndNegativeValuesMakeOne) {
  struct TCase {
    intptr_t value;
    long tryLines;
  } cases[] = {{0, 0}, {1, 0}, {3, 2}, {-1, 0}, {intptr_t(int64_t(1) << 31), 0}};
  for (const TCase& c : cases) {
    TCaptureHost host;
    const auto setLong = host.Function<decltype(&::SetDriverLong)>("SetDriverLong");
    const auto getLong = host.Function<decltype(&::GetDriverLong)>("GetDriverLong");
    setLong(PVPAD_LONG_FAST_SEARCH_TRIES, c.value);
    // Read back as the 32-bit value stored, sign-extended: -1 reads -1.
    EXPECT_EQ(getLong(PVPAD_LONG_FAST_SEARCH_TRIES), intptr_t(int32_t(uint32_t(c.value)))) << "read back as stored";
    EXPECT_FALSE(host.Start(SerialSettings(kZPadId, kCom, "ZPad USB V3")));
    const auto lines = host.LogLines();
    const long tries = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("FastGetDeviceSettings: try ") != std::string::npos;
    });
    EXPECT_EQ(tries, c.tryLines) << c.value;
  }
}

// A stop on another thread while the start still searches for its pad (it
// moved to another port) ends before the start goes on: the start answers
// True and records the script's frames.
TEST(CaptureStart, AStopDuringTheSearchLeavesTheStartItsCapture) {
  TCaptureHost host;
  virt::VirtualSerialPadOptions options;
  options.Type = ZPad();
  options.ComNumber = kCom + 7;
  options.HoldAnswer = true;  // the search waits for the pad's answer until the stop returned
  options.Speed = 0;
  virt::VirtualSerialPad pad(options);
  std::string error;
  ASSERT_TRUE(pad.Start(&error)) << error;
  const std::string settings = SerialSettings(options.Identity, kCom + 6, "ZPad USB V3");
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EXPECT_TRUE(pad.WaitForHolds(1, 30s)) << "the search did not open the pad's port in 30 s";
    stopped = host.Stop();
    pad.Release(kAnswersAfterTheStop);
  });
  const bool started = host.Start(settings);
  stopper.join();
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(started);
  const auto& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, ZPad(), false);
  pad.Play(script);
  EXPECT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad.WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
}

TEST(CaptureStart, WithoutThePadCheckTheStartTriesThePortThreeTimes) {
  TCaptureHost host;
  EXPECT_FALSE(host.Start(SerialSettings(kZPadId, kCom, "ZPad USB V3"), /*checkpad=*/false));
  EXPECT_TRUE(InOrder(host.LogLines(), {"StartReadFoo: Entering.", "StartRead2.TryOpenPort: opening port, iteration 3",
                                        "StartRead2: Serial device cannot be opened.",
                                        "StartReadFoo: Exiting. Result = False"}));
}

TEST(CaptureStart, PortNamesUpToNineAndFromTen) {
  TCaptureHost host;
  EXPECT_FALSE(host.Start(SerialSettings(kZPadId, 9, "ZPad USB V3"), false));
  EXPECT_FALSE(host.Start(SerialSettings(kZPadId, 10, "ZPad USB V3"), false));
  EXPECT_TRUE(InOrder(host.LogLines(), {"StartRead2: Opening serial port COM9",
                                        "StartRead2: Opening serial port \\\\.\\COM10"}));
}

TEST(CaptureStart, OptionBitTwoSkipsThePadCheck) {
  TCaptureHost host;
  auto pad = StartSerialPad(ZPad(), kCom);
  host.SetDriverOptions(0x10 | 0x2, 0);
  ASSERT_TRUE(host.Start(SerialSettings(kZPadId, kCom, "ZPad USB V3")));
  EXPECT_EQ(pad->Opens(), 1) << "opened for the capture only, never identified first";
  EXPECT_EQ(FindLine(host.LogLines(), "startCapture: calling FastGetDeviceSettings."), -1);
  EXPECT_TRUE(host.Stop());
}

TEST(CaptureStart, AWrongPadOnThePortIsNotConfirmed) {
  TCaptureHost host;
  auto pad = StartSerialPad(*virt::FindSerialPadType("oradr-usb"), kCom);
  EXPECT_FALSE(host.Start(SerialSettings(kZPadId, kCom, "ZPad USB V3")));
  EXPECT_TRUE(InOrder(host.LogLines(), {"TPadSearchThread.Execute (COM202): device type = oradR Pad USB",
                                        "FastFindPad: blank settings string.",
                                        "startCapture: unable to locate serial device."}));
}

TEST(CaptureStart, TheReservedTextIsNoCommand) {
  TCaptureHost host;
  // With the dialog allowed a missing pad leads to the configuration; a
  // reserved text "registry-save" must not store the unconfirmed settings.
  ShortText reserved = Short("registry-save"), settings = Short(SerialSettings(kZPadId, kCom, "ZPad USB V3"));
  ShortText none = Short("");
  ASSERT_EQ(host.configurePad(reserved.data(), 0, 0, 0, none.data(), 255), 1) << "nothing stored before";
  const size_t before = host.LogLines().size();
  EXPECT_EQ(host.startCapture(reserved.data(), 1, 1, 1, 0, settings.data(), 255), 0);
  EXPECT_EQ(StoredSettings(host), "");
  const auto all = host.LogLines();
  const std::vector<std::string> lines(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
  EXPECT_TRUE(InOrder(lines, {"configurePad: step 2.", "getPadSettings: exiting.", "configurePad: finish."}));
  EXPECT_EQ(FindLine(lines, "configurePad: registry-save."), -1);
}

TEST(CaptureStart, RegistryCommandsInAnyLetterCase) {
  TCaptureHost host;
  const std::string text = SerialSettings(kZPadId, kCom, "ZPad USB V3");
  for (const char* save : {"registry-save", "REGISTRY-SAVE", "Registry-Save"}) {
    ShortText command = Short(save), settings = Short(text);
    EXPECT_EQ(host.configurePad(command.data(), 0, 0, 0, settings.data(), 255), 1) << save;
    EXPECT_EQ(StoredSettings(host), text) << save;
    ShortText empty = Short("");
    host.configurePad(command.data(), 0, 0, 0, empty.data(), 255);
  }
  ShortText save = Short("registry-save"), settings = Short(text);
  host.configurePad(save.data(), 0, 0, 0, settings.data(), 255);
  for (const char* load : {"registry-load", "REGISTRY-LOAD", "rEgIsTrY-lOaD"}) {
    ShortText command = Short(load), out = Short("something else");
    EXPECT_EQ(host.configurePad(command.data(), 0, 0, 0, out.data(), 255), 1) << load;
    EXPECT_EQ(FromShort(out.data()), text) << load;
  }
}

TEST(CaptureStart, ASaveTheRegistryRefusesIsNotReportedDone) {
  TCaptureHost host;
  // The per-user hive's file is a folder: no write can replace it.
  const std::string hive = test::ProcessSandbox::Root() + "/registry/HKCU.reg";
  std::filesystem::remove(hive);
  std::filesystem::create_directories(hive);
  ShortText command = Short("registry-save"), settings = Short(SerialSettings(kZPadId, kCom, "ZPad USB V3"));
  EXPECT_EQ(host.configurePad(command.data(), 0, 0, 0, settings.data(), 255), 0);
  std::filesystem::remove_all(hive);
}

TEST(CaptureStart, TheStoredSettingsStartTheCapture) {
  TCaptureHost host;
  auto pad = StartSerialPad(ZPad(), kCom);
  const std::string text = SerialSettings(kZPadId, kCom, "ZPad USB V3");
  ShortText save = Short("registry-save"), settings = Short(text);
  ASSERT_EQ(host.configurePad(save.data(), 0, 0, 0, settings.data(), 255), 1);
  // The caller's text is replaced by the stored one.
  ShortText reserved = Short(""), buffer = Short("000000000000000001no pad");
  ASSERT_EQ(host.startCapture(reserved.data(), 1, 0, 1, 1, buffer.data(), 255), 1);
  EXPECT_EQ(FromShort(buffer.data()), text);
  EXPECT_TRUE(host.Stop());
}

TEST(CaptureStart, StartReadAndStopReadUseTheSettingsSet) {
  TCaptureHost host;
  auto pad = StartSerialPad(ZPad(), kCom);
  ShortText settings = Short(SerialSettings(kZPadId, kCom, "ZPad USB V3"));
  ASSERT_EQ(host.setPadSettings(settings.data(), nullptr), 1);
  ASSERT_EQ(host.startRead(), 1);
  const auto& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, ZPad(), false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  PIDType pid;
  GMTStampType stamp;
  EXPECT_EQ(host.stopRead(&pid, &stamp), 1);
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
  EXPECT_TRUE(InOrder(host.LogLines(), {"StopRead called.", "stopCapture: closing port.", "CloseP: exiting.",
                                        "stopCapture: exiting."}));
}

TEST(CaptureStart, PadPresenceByTheSettings) {
  TCaptureHost host;
  auto pad = StartSerialPad(ZPad(), kCom);
  ShortText same = Short(SerialSettings(kZPadId, kCom, "ZPad USB V3"));
  ShortText other = Short(SerialSettings(kZPadId, kCom, "oradR Pad USB"));
  ShortText elsewhere = Short(SerialSettings(kZPadId, kCom + 1, "ZPad USB V3"));
  EXPECT_EQ(host.isRedorAvailable(same.data()), 1);
  EXPECT_EQ(host.isRedorAvailable(other.data()), 0);
  EXPECT_EQ(host.isRedorAvailable(elsewhere.data()), 0);
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// A HID pad that is not there does not start, and takes no other device in
// its place; a digitizer looks for its reader instead.
TEST(CaptureStart, HidKindsWithoutTheirPadDoNotStart) {
  TCaptureHost host;
  const std::string v3 = "000000000000000001HID: vireoGlyph Tinzel M (2A9E/0211/0001/SN0001)";
  const std::string digitizer = "000000000000000001HID: Wacom TabletPC (056A/1001/0001/W1)";
  for (const std::string& settings : {v3, digitizer}) {
    EXPECT_FALSE(host.Start(settings, /*checkpad=*/false)) << settings;
    EXPECT_TRUE(host.Stop()) << settings;
  }
  const auto lines = host.LogLines();
  EXPECT_TRUE(InOrder(lines, {"StartRead2: opening HID device 2A9E/0211/0001/SN0001", "StartRead2: calling globHIF.Get.",
                              "StartRead2: creating TLCDHLVGTinzel.", "StartRead2: before globHIF.Instance.Open.",
                              "stopCapture: HidInput instance is missing.",
                              "StartRead2: opening HID device 056A/1001/0001/W1",
                              "StartRead2: HidInput cannot be created.", "StartReadFoo: Exiting. Result = False"}));
}

}  // namespace
}  // namespace pvpad::e2e

namespace pvpad::e2e {
namespace {

// The identity in the settings is not written at the start: the pad's own
// identity frames unmask its pen, also when the settings carry another one.
TEST(CaptureStart, ThePadsOwnIdentityUnmasksItsPen) {
  TCaptureHost host;
  auto pad = StartSerialPad(ZPad(), kCom);
  ASSERT_TRUE(host.Start(SerialSettings({1, 2, 3, 4, 5}, kCom, "ZPad USB V3"), /*checkpad=*/false));
  const auto& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, ZPad(), false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
  const std::string record = host.GetBioDataString();
  EXPECT_NE(record.find("p18-52-86-120-26g"), std::string::npos) << record;
}

}  // namespace
}  // namespace pvpad::e2e
