// The driver values and device information of the encrypted HID pads,
// through the exports and the scoped openers, against the virtual pads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "HidPadHost.h"
#include "OpenSslDigest.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;

std::string DriverString(THidPadHost& host, uint32_t id) {
  unsigned char text[256] = {};
  host.GetDriverString(id, text);
  return FromShort(text);
}

class HidOptions : public ::testing::TestWithParam<THidKind> {
 protected:
  void Configure(THidPadHost& host, const THidKind& kind) {
    host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
    ShortText settings = Short(HidSettings(kind)), reserved = Short("");
    ASSERT_NE(host.setPadSettings(settings.data(), reserved.data()), 0);
  }
};

TEST_P(HidOptions, ValuesStringsAndFirmwareComeFromThePad) {
  const THidKind kind = GetParam();
  THidPadHost host(kind, "");
  Configure(host, kind);
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);

  // 39: width << 16 | height, whichever layout the model answers in.
  const struct {
    int kind;
    intptr_t params;
  } sizes[] = {{9, (690 << 16) | 184}, {13, (320 << 16) | 160}, {16, (400 << 16) | 240}, {17, (640 << 16) | 400}};
  for (const auto& s : sizes) {
    if (s.kind == kind.Kind) {
      EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_BITMAP_PARAMS), s.params);
    }
  }

  // 30 reports the status word only from a 4-byte status answer.
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DEVICE_STATUS), 0);
  host.SetValue(pad, PVV_VALUE_STATUS_LENGTH, 4);
  host.SetValue(pad, PVV_VALUE_STATUS_WORD, 0x01020304);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DEVICE_STATUS), 0x01020304);
  host.SetValue(pad, PVV_VALUE_STATUS_LENGTH, 14);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DEVICE_STATUS), 0);

  // 42: the library's copy of the 14 status bytes; Mode (byte 5) is stand-by.
  const auto* status = reinterpret_cast<const uint8_t*>(host.GetDriverLong(PVPAD_LONG_PAD_STATUS));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status[5], 1);
  EXPECT_EQ(status[9], 1);

  // 44 sets the brightness the status then shows (byte 11).
  host.SetDriverLong(PVPAD_LONG_BRIGHTNESS, 7);
  EXPECT_FALSE(Logged(host.LogLines(), "SetDriverLong: the pad did not confirm the brightness."))
      << "the pad's answer 120 was taken";
  status = reinterpret_cast<const uint8_t*>(host.GetDriverLong(PVPAD_LONG_PAD_STATUS));
  EXPECT_EQ(status[11], 7);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_BRIGHTNESS), 0);

  // 5: OpenSSL's SHA-256 of the public key the pad hands out (data id 2).
  const std::vector<uint8_t> key = host.Data(pad, PVV_DATA_RAM_ID + 2);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(DriverString(host, PVPAD_GET_STRING_PUBLIC_KEY_HASH), OpenSslDigestHex(key, host.Folder(), "sha256", true));
  // A pad that repeats its answers: each chunk is taken once, at its address.
  EXPECT_EQ(host.PadCom<decltype(&PvVirtualInjectFault)>("PvVirtualInjectFault")(pad, PVV_DUPLICATE_ANSWER, 40), 0u);
  EXPECT_EQ(DriverString(host, PVPAD_GET_STRING_PUBLIC_KEY_HASH), OpenSslDigestHex(key, host.Folder(), "sha256", true));

  // 6 and the record: a firmware the test gives the pad.
  std::vector<uint8_t> record(20, 0);
  const uint32_t numbers[4] = {4, 12, 7, 1311};
  std::memcpy(record.data(), numbers, sizeof numbers);
  std::memcpy(record.data() + 16, "ABC", 3);
  host.SetData(pad, PVV_DATA_FIRMWARE, record);
  EXPECT_EQ(DriverString(host, PVPAD_GET_STRING_FIRMWARE_VERSION), "4.12 ABC.7.1311");
  THidInputVGEncryptedFirmwareVersion version{};
  ASSERT_NE(host.GetDeviceFirmwareVersion(0, &version), 0);
  EXPECT_EQ(version.Major, 4u);
  EXPECT_EQ(version.Minor, 12u);
  EXPECT_EQ(version.Patch, 7u);
  EXPECT_EQ(version.Revision, 1311u);
  EXPECT_EQ(std::string(version.Manufacturer, 3), "ABC");

  // A reserved value other than 0 sends nothing.
  const size_t before = host.Features(pad).size();
  THidInputVGEncryptedFirmwareVersion untouched{};
  EXPECT_EQ(host.GetDeviceFirmwareVersion(1, &untouched), 0);
  EXPECT_EQ(host.Features(pad).size(), before);
  EXPECT_EQ(untouched.Major, 0u);
}

INSTANTIATE_TEST_SUITE_P(EncryptedKinds, HidOptions, ::testing::ValuesIn(kEncryptedKinds));

TEST(HidOptionsClock, TheClockIsReadAndSetByTheRightCodeOnly) {
  const THidKind kind = kEncryptedKinds[0];
  THidPadHost host(kind, "");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  ShortText settings = Short(HidSettings(kind)), reserved = Short("");
  ASSERT_NE(host.setPadSettings(settings.data(), reserved.data()), 0);
  const uint32_t pad = host.Pad();
  // 2021-03-04 05:06:07 on the pad.
  ASSERT_EQ(host.PadCom<decltype(&PvVirtualSetClock)>("PvVirtualSetClock")(pad, 668149567, 0), 0u);
  PVSystemTime read{};
  ASSERT_NE(host.GetDeviceClock(&read), 0);
  EXPECT_EQ(read.wYear, 2021);
  EXPECT_EQ(read.wMonth, 3);
  EXPECT_EQ(read.wDay, 4);
  EXPECT_EQ(read.wHour, 5);
  EXPECT_EQ(read.wMinute, 6);

  const PVSystemTime wanted{2030, 12, 2, 24, 23, 58, 30, 0};
  ShortText wrong = Short("PvClock#2014");
  host.SetDeviceClock(wrong.data(), &wanted);
  ASSERT_NE(host.GetDeviceClock(&read), 0);
  EXPECT_EQ(read.wYear, 2021);
  ShortText right = Short("PVCLOCK#2013");  // the digest is compared, not the code's case
  host.SetDeviceClock(right.data(), &wanted);
  ASSERT_NE(host.GetDeviceClock(&read), 0);
  EXPECT_EQ(read.wYear, 2021) << "the MD5 of the code differs with its case";
  ShortText code = Short("PvClock#2013");
  host.SetDeviceClock(code.data(), &wanted);
  ASSERT_NE(host.GetDeviceClock(&read), 0);
  EXPECT_EQ(read.wYear, 2030);
  EXPECT_EQ(read.wMonth, 12);
  EXPECT_EQ(read.wDay, 24);
  EXPECT_EQ(read.wHour, 23);
  EXPECT_EQ(read.wMinute, 58);
  for (const std::string& line : host.LogLines()) EXPECT_EQ(line.find("PvClock"), std::string::npos) << line;
}

// An opener during a capture borrows the open pad: it neither opens nor
// closes it, so the capture's reports keep arriving.
TEST(HidOptionsClock, AnOpenerInACaptureLeavesThePadOpen) {
  const THidKind kind = kEncryptedKinds[0];
  THidPadHost host(kind, "units device\npen down\nmove 100 100 100 0\nmove 150 150 150 100\nhold\nmove 200 200 200 200\npen up\n");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  host.SetValue(host.Pad(), PVV_VALUE_SPEED, 1);
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  const uint32_t pad = host.Pad();
  // The opener runs while the pad waits mid-stroke, after the 25 reports before 100 ms.
  ASSERT_TRUE(host.WaitHold(pad)) << "the pad did not reach its hold in 30 s";
  EXPECT_TRUE(test::WaitUntil([&] { return host.FramesEx().size() >= 50u; })) << "no frames in 30 s";
  const size_t early = host.FramesEx().size();
  EXPECT_FALSE(DriverString(host, PVPAD_GET_STRING_FIRMWARE_VERSION).empty());
  host.Release(pad);
  ASSERT_TRUE(host.WaitPlayback(pad));
  test::WaitUntil([&] { return host.FramesEx().size() >= 152u; });
  const std::vector<TDataFrameEx> got = host.FramesEx();
  const size_t frames = got.size();
  EXPECT_GT(frames, early);
  // 75 reports of the first move before 300 ms, then the report at 300 ms:
  // the last move, which comes with the lift, and the lift's all-zero point.
  EXPECT_EQ(frames, 152u) << "every report of the stroke arrived";
  ASSERT_GE(frames, 2u);
  EXPECT_EQ(std::vector<uint32_t>({got[frames - 2].x, got[frames - 2].y, got[frames - 2].z}),
            std::vector<uint32_t>({200, 200, 200}))
      << "the stroke's last inked frame is its last move";
  EXPECT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e
