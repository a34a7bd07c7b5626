// Which encrypted pads a capture admits: the host's list of allowed public-key
// hashes (string 5), through the installed library against a virtual pad;
// the digests come from the openssl command.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "HidPadHost.h"
#include "OpenSslDigest.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

class TAdmissionHost : public THidPadHost {
 public:
  using THidPadHost::THidPadHost;
  // The pad's public key's SHA-256 as the openssl command gives it, lower case.
  std::string KeyHash(uint32_t pad) {
    return OpenSslDigestHex(Data(pad, PVV_DATA_RAM_ID + 2), Folder(), "sha256", false);
  }
  // A start and its answer, stopped again; the last error with it.
  std::pair<bool, int32_t> TryStart(const std::string& settings) {
    const bool started = Start(settings);
    const int32_t error = GetPVPadError();
    if (started) Stop();
    return {started, error};
  }
};

TEST(HidKeyHashList, OnlyAListedKeyIsAdmittedAndAnUnreadableOneIsNot) {
  const THidKind kind = kEncryptedKinds[0];  // kind 9
  TAdmissionHost host(kind, "");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);
  const std::string own = host.KeyHash(pad);
  ASSERT_EQ(own.size(), 64u);
  const std::string other(64, 'a');
  const std::string settings = HidSettings(kind);

  EXPECT_EQ(host.TryStart(settings), std::pair(true, 0)) << "no list";
  host.Allow(other);
  EXPECT_EQ(host.TryStart(settings), std::pair(false, PVPAD_ERROR_KEY_HASH_REFUSED)) << "another pad's hash";
  host.Allow(own);
  EXPECT_EQ(host.TryStart(settings), std::pair(true, 0)) << "its own hash (lower case) beside another";
  host.Allow("");
  EXPECT_EQ(host.TryStart(settings), std::pair(true, 0)) << "list cleared";
  // The key's read stops answering: a key that cannot be read is not admitted.
  host.Allow(other);
  auto inject = host.PadCom<decltype(&PvVirtualInjectFault)>("PvVirtualInjectFault");
  ASSERT_EQ(inject(pad, PVV_DROP_ANSWER, 1000), 0u);
  const auto stalled = host.TryStart(settings);
  ASSERT_EQ(inject(pad, PVV_DROP_ANSWER, 0), 0u);
  EXPECT_EQ(stalled, std::pair(false, PVPAD_ERROR_KEY_HASH_REFUSED)) << "key read stalled";
  EXPECT_GE(FindLine(host.LogLines(), "CheckDevicePublicKey1: the pad's public key cannot be read; not allowed."), 0);
}

// The list is the host's until the library unloads: after FinalizeDLL and the
// start that follows, another pad's hash still refuses this pad, at the
// settings and at the capture start, and the pad's own still admits it.
TEST(HidKeyHashList, TheListOutlivesARestart) {
  const THidKind kind = kEncryptedKinds[0];
  TAdmissionHost host(kind, "");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);
  const std::string own = host.KeyHash(pad);
  const std::string settings = HidSettings(kind);
  auto finalize = host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
  // Only startCapture clears the last error, so setPadSettings is judged by its answer.
  auto setSettings = [&] {
    ShortText s = Short(settings), r = Short("");
    return host.setPadSettings(s.data(), r.data()) != 0;
  };
  host.Allow(std::string(64, 'a'));
  for (PVBool wait : {PVBool{1}, PVBool{0}}) {
    SCOPED_TRACE(int(wait));
    finalize(wait);
    EXPECT_FALSE(setSettings());
    EXPECT_EQ(host.TryStart(settings), std::pair(false, PVPAD_ERROR_KEY_HASH_REFUSED));
  }
  host.Allow(own);
  finalize(1);
  EXPECT_TRUE(setSettings());
  EXPECT_EQ(host.TryStart(settings), std::pair(true, 0));
}

// A silent configuration applies the pad it found before it stores it: a pad
// whose key's hash the list refuses is not configured (0, the buffer and the
// stored text as they were, last error 8); an admitted one is (1, stored).
TEST(HidKeyHashList, ASilentConfigurationOfARefusedPadAnswersNoAndStoresNothing) {
  const THidKind kind = kEncryptedKinds[0];  // kind 9
  TAdmissionHost host(kind, "");
  host.SetDriverOptions(0x10, 0);
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);
  const std::string own = host.KeyHash(pad);
  ASSERT_EQ(own.size(), 64u);
  auto configure = host.Function<decltype(&::configurePad)>("configurePad");
  auto store = [&](const std::string& text) {
    ShortText command = Short("registry-save"), s = Short(text);
    ASSERT_EQ(configure(command.data(), 0, 0, 0, s.data(), 255), 1);
  };
  auto stored = [&] {
    ShortText command = Short("registry-load"), s = Short("");
    EXPECT_EQ(configure(command.data(), 0, 0, 0, s.data(), 255), 1);
    return FromShort(s.data());
  };
  const std::string padName = std::string(kind.ProductName) + " (2A9E/" + kind.Pid + "/0000/123456789)";
  for (const TKeyHashListCase& c : KeyHashListCases(own)) {
    SCOPED_TRACE(c.name);
    host.AllowOnly(c.list);
    store("before");
    ShortText command = Short(""), s = Short("silent");
    const PVBool answer = configure(command.data(), 0, 0, 1, s.data(), 255);
    const std::string out = FromShort(s.data());
    if (c.admitted) {
      EXPECT_EQ(answer, 1);
      EXPECT_NE(out.find(padName), std::string::npos) << out;
      EXPECT_EQ(stored(), out);
    } else {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(out, "before") << "the stored string UseRegistry read in, not the refused pad's";
      EXPECT_EQ(stored(), "before");
      EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_KEY_HASH_REFUSED);
    }
  }
  store("");  // the next test finds nothing stored
}

// FinalizeDLL on another thread while a silent configuration checks the found
// pad's key against the list: the pad holds the key's copy to its transfer
// RAM, so the configuration is still applying the pad when the shut-down
// begins; the shut-down waits for it, and its settings applied and its answer
// given come before the shut-down's first step.
TEST(HidKeyHashList, AShutDownWaitsForTheSilentConfigurationToApplyItsPad) {
  constexpr int64_t kCopyToRamCommand = 56;
  const THidKind kind = kEncryptedKinds[0];  // kind 9
  TAdmissionHost host(kind, "");
  host.SetDriverOptions(0x10, 0);
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);
  host.Allow(host.KeyHash(pad));
  auto configure = host.Function<decltype(&::configurePad)>("configurePad");
  auto finalize = host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
  host.SetValue(pad, PVV_VALUE_HOLD_COMMAND, kCopyToRamCommand);
  ShortText settings = Short("silent");
  auto configured = std::async(std::launch::async, [&] {
    ShortText command = Short("");
    return configure(command.data(), 0, 0, 0, settings.data(), 255) != 0;
  });
  ASSERT_TRUE(host.WaitHold(pad)) << "the key's read did not reach the pad";
  EXPECT_GE(FindLine(host.LogLines(), "configurePad: step 5."), 0) << "held while the found pad is applied";
  std::thread shutdown([&] { finalize(1); });
  // Released once the shut-down waits, or (were it not to wait) once it has begun freeing.
  const bool reached = test::WaitUntil([&] {
    const auto lines = host.LogLines();
    return FindLine(lines, "WaitForConfigWindows: a configuration window or exchange runs; waiting.") >= 0 ||
           FindLine(lines, "FinalizeDLL: step 1.") >= 0;
  });
  host.Release(pad);
  shutdown.join();
  ASSERT_TRUE(reached) << "the shut-down neither waited nor began";
  ASSERT_EQ(configured.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(configured.get()) << "its own hash admits the pad";
  EXPECT_NE(FromShort(settings.data()).find(kind.ProductName), std::string::npos);
  EXPECT_TRUE(InOrder(host.LogLines(), {"configurePad: finish.", "FinalizeDLL: step 1."}));
}

// The list concerns the encrypting pads only: a serial pad starts with one set.
TEST(HidKeyHashList, ASerialPadStartsWithAListSet) {
  TCaptureHost host;
  const auto setString = host.Function<decltype(&::SetDriverString)>("SetDriverString");
  setString(PVPAD_SET_STRING_ALLOWED_KEY_HASH, std::string(64, 'a').c_str());
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  auto serial = StartSerialPad(type, 214);
  ASSERT_TRUE(host.Start(SerialSettings(serial->Options().Identity, 214, type.ExpectedName)));
  EXPECT_EQ(host.GetPVPadError(), 0);
  EXPECT_TRUE(host.Stop());
}

// "DeviceList.ini" admits the serial numbers it lists, as the pad reports
// them, without regard to case; numbers that only share a settings form are
// refused once the pad is open (last error 6).
TEST(HidDeviceList, ThePadsOwnSerialNumberIsAdmitted) {
  // `stored`: the number as a settings string keeps it (";" as "_", the
  // word "wintab" broken up).
  struct TCase {
    const char* entry;
    const char* pad;
    const char* stored;
    bool admitted;
  } cases[] = {
      {"HV;3", "HV;3", "HV_3", true},           {"HV;3", "hv;3", "hv_3", true},
      {"HV;3", "HV_3", "HV_3", false},          {"XYwintab", "XYwin-tab", "XYwin-tab", false},
      {"XYwintab", "xywintab", "xywin-tab", true},
  };
  const THidKind kind = kEncryptedKinds[0];
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " / " + c.pad);
    TAdmissionHost host(kind, "");
    std::ofstream(host.Folder() + "/DeviceList.ini", std::ios::binary)
        << "[Common]\r\n" << c.entry << "\r\n[Security]\r\nValue="
        << OpenSslDigestHex(std::string(c.entry), host.Folder(), "sha512", true)
        << "\r\n";
    host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
    const uint32_t pad = host.Pad();
    ASSERT_NE(pad, 0u);
    ASSERT_EQ(host.PadCom<decltype(&PvVirtualSetSerial)>("PvVirtualSetSerial")(pad, c.pad), 0u);
    const auto [started, error] = host.TryStart(HidSettings(kind, c.stored));
    EXPECT_EQ(started, c.admitted);
    EXPECT_EQ(error, c.admitted ? 0 : PVPAD_ERROR_PAD_NOT_ADMITTED);
  }
}

// Until the host-side emulation makes data keys, 0x80 on a pad that does not
// encrypt and 0x800 on any pad start no capture, and the log says why.
// Option 0x800 on an encrypted pad, 0x80 on a first-generation and on a
// serial pad: the emulation makes the capture's data key and the start goes on.
TEST(EmulationOptions, AStartUnderEmulationGetsItsDataKey) {
  {
    const THidKind kind = kEncryptedKinds[0];  // kind 9
    TAdmissionHost host(kind, "");
    host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_FORCE_EMULATION, 0);
    EXPECT_TRUE(host.TryStart(HidSettings(kind)).first);
    EXPECT_EQ(host.GetPVPadError(), 0);
  }
  {
    const std::string pads = "[hid plain]\nkind = vireoGlyph V1\nserial = V1PLAIN01\nrelease = 0x0200\n";
    TAdmissionHost host(pads, "");
    host.SetDriverOptions(0x10 | 0x40 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_EMULATE_SECURITY, 0);
    EXPECT_TRUE(host.TryStart("000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/V1PLAIN01)").first);
    EXPECT_EQ(host.GetPVPadError(), 0);
  }
  {
    TCaptureHost host;
    host.SetDriverOptions(0x10 | PVPAD_OPT_EMULATE_SECURITY, 0);
    const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
    auto serial = StartSerialPad(type, 215);
    EXPECT_TRUE(host.Start(SerialSettings(serial->Options().Identity, 215, type.ExpectedName)));
    EXPECT_EQ(host.GetPVPadError(), 0);
    EXPECT_TRUE(host.Stop());
  }
}

// The read-outs never hand out an earlier signature: a serial capture after
// an encrypted pad's, and a restart, leave no picture and no smoothed points.
TEST(HidReadOuts, AnEarlierSignaturesPictureIsNotHandedOutAgain) {
  const THidKind kind = kEncryptedKinds[0];  // kind 9
  TAdmissionHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const auto readHighRes = host.Function<decltype(&::ReadHighResBitmap)>("ReadHighResBitmap");
  auto picture = [&] {
    int32_t length = 0;
    const void* image = readHighRes(1, &length);
    return image ? length : 0;
  };
  auto values = [&] {
    return std::array<intptr_t, 3>{host.GetDriverLong(PVPAD_LONG_SMOOTHED_POINTS),
                                   host.GetDriverLong(PVPAD_LONG_PAD_BITMAP_WIDTH),
                                   host.GetDriverLong(PVPAD_LONG_PAD_BITMAP_HEIGHT)};
  };
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  const uint32_t pad = host.Pad();
  ASSERT_TRUE(host.WaitPlayback(pad));
  ASSERT_TRUE(host.Stop());
  ASSERT_GT(picture(), 0) << "the encrypted pad's own picture";
  ASSERT_NE(values()[1], 0);

  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  auto serial = StartSerialPad(type, 216);
  ASSERT_TRUE(host.Start(SerialSettings(serial->Options().Identity, 216, type.ExpectedName)));
  ASSERT_TRUE(host.Stop());
  EXPECT_EQ(picture(), 0) << "after a serial capture";
  EXPECT_EQ(values(), (std::array<intptr_t, 3>{0, 0, 0}));

  // Once more from the encrypted pad, then a restart.
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  ASSERT_TRUE(host.WaitPlayback(pad));
  ASSERT_TRUE(host.Stop());
  ASSERT_GT(picture(), 0);
  host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL")(1);
  EXPECT_EQ(picture(), 0) << "after FinalizeDLL";
  EXPECT_EQ(values(), (std::array<intptr_t, 3>{0, 0, 0}));
}


// A start the key-hash list refuses (error 8) hands out nothing of the last
// signature: no picture, no smoothed points or pad bitmap, no frames.
TEST(HidKeyHashList, ARefusedStartHandsOutNothingOfTheLastSignature) {
  std::string script = "units device\npen down\n";
  for (int i = 0; i < 40; ++i) script += "move " + std::to_string(400 + 40 * i) + " " + std::to_string(500 + 20 * i) + " 500 4\n";
  script += "sleep 40\npen up\n";
  const THidKind kind = kEncryptedKinds[0];
  TAdmissionHost host(kind, script);
  auto readHighRes = host.Function<decltype(&::ReadHighResBitmap)>("ReadHighResBitmap");
  auto getBioData = host.Function<decltype(&::getBioData)>("getBioData");
  auto picture = [&] {
    int32_t length = 0;
    return readHighRes(1, &length) != nullptr && length > 0;
  };
  auto frames = [&] {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = -1;
    getBioData(&pid, &stamp, &count, nullptr, 0);
    return count;
  };
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  const std::string settings = HidSettings(kind);
  ASSERT_TRUE(host.Start(settings));
  ASSERT_TRUE(host.WaitPlayback(pad));
  ASSERT_TRUE(host.Stop());
  ASSERT_TRUE(picture()) << "the capture left no picture";
  ASSERT_GT(host.GetDriverLong(PVPAD_LONG_SMOOTHED_POINTS), 0);
  ASSERT_GT(frames(), 0);
  host.Allow(std::string(64, 'a'));
  EXPECT_EQ(host.TryStart(settings), std::pair(false, PVPAD_ERROR_KEY_HASH_REFUSED));
  EXPECT_FALSE(picture());
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_SMOOTHED_POINTS), 0);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_PAD_BITMAP_WIDTH), 0);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_PAD_BITMAP_HEIGHT), 0);
  EXPECT_EQ(frames(), 0);
}

}  // namespace
}  // namespace pvpad::e2e
