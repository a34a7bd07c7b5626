// One pad object used from several threads at once, as the colour pads'
// button poll will use it beside the host: each command and its answer is
// one step under the object's command lock, and the last user out closes
// the pad. Run under the thread sanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

TEST(HidSharedPad, ReadsBesideCaptureStartsAndStopsAllAnswerRight) {
  const THidKind kind = kEncryptedKinds[1];  // Roamix: status polls, bitmap parameters, firmware
  THidPadHost host(kind, "");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  ShortText settings = Short(HidSettings(kind)), reserved = Short("");
  ASSERT_NE(host.setPadSettings(settings.data(), reserved.data()), 0);
  // A firmware record the test gives the pad; the model's raster.
  std::vector<uint8_t> record(20, 0);
  const uint32_t numbers[4] = {4, 12, 7, 1311};
  std::memcpy(record.data(), numbers, sizeof numbers);
  host.SetData(host.Pad(), PVV_DATA_FIRMWARE, record);
  THidInputVGEncryptedFirmwareVersion expected{};
  expected.Major = 4, expected.Minor = 12, expected.Patch = 7, expected.Revision = 1311;
  const intptr_t raster = (320 << 16) | 160;

  std::atomic<bool> capturing{true};
  std::atomic<int> wrongFirmware{0}, wrongRaster{0}, reads{0}, failedStarts{0};
  auto reader = [&](bool firmware) {
    while (capturing) {
      if (firmware) {
        THidInputVGEncryptedFirmwareVersion v{};
        if (host.GetDeviceFirmwareVersion(0, &v) == 0 || v.Major != expected.Major || v.Minor != expected.Minor ||
            v.Patch != expected.Patch || v.Revision != expected.Revision)
          ++wrongFirmware;
      } else if (host.GetDriverLong(PVPAD_LONG_BITMAP_PARAMS) != raster) {
        ++wrongRaster;
      }
      ++reads;
    }
  };
  std::thread firmware(reader, true), bitmap(reader, false);
  for (int i = 0; i < 12; ++i) {
    if (!host.Start(HidSettings(kind))) ++failedStarts;
    EXPECT_TRUE(host.Stop());
  }
  capturing = false;
  firmware.join();
  bitmap.join();
  EXPECT_EQ(failedStarts, 0);
  EXPECT_EQ(wrongFirmware, 0);
  EXPECT_EQ(wrongRaster, 0);
  EXPECT_GT(reads, 20);
  // Every user gave its use back: the pad is still usable alone.
  EXPECT_NE(host.GetDeviceFirmwareVersion(0, &expected), 0);
  EXPECT_FALSE(Logged(host.LogLines(), "THidInputFactory.Release: instance recreated."));
}

// A close keeps a third-generation pad's handle and drops its pen handler, and
// a capture's use begun while another user holds the pad opens nothing anew.
// Exports of other threads open the pad for their own use, their answers held
// back by the pad past their waits: one spans the stop, one the next start,
// status reads go on around both. Every capture records every frame of its
// script, its time codes counted from its own start.
TEST(HidSharedPad, AV3CaptureRecordsWhileOtherThreadsUseThePadAcrossItsStopAndStart) {
  const THidKind kind = kEncryptedKinds[0];  // kind 9
  THidPadHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  ShortText settings = Short(HidSettings(kind)), reserved = Short("");
  ASSERT_NE(host.setPadSettings(settings.data(), reserved.data()), 0);
  const std::vector<TDataFrameEx> expected = ExpectedHidFrames(kHidCaptureStrokes);
  ASSERT_GT(expected.size(), 20u);
  auto expectAllFrames = [&](int capture) {
    SCOPED_TRACE("capture " + std::to_string(capture));
    ASSERT_TRUE(host.WaitPlayback(host.Pad()));
    EXPECT_TRUE(test::WaitUntil([&] { return host.FramesEx().size() >= expected.size(); }));
    const std::vector<TDataFrameEx> frames = host.FramesEx();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Text(frames[i]), Text(expected[i])) << "frame " << i;
  };
  constexpr int kBitmapParamsCommand = 18, kStatusCommand = 39;
  constexpr int64_t kNeverMs = 600000;
  constexpr int kStatusReads = 6;
  constexpr int kCaptures = 3;
  // A bitmap-parameter read on a thread of its own, once the pad has its
  // command: it holds the pad and the command lock for the whole of its wait.
  auto heldRead = [&] {
    auto sent = [&] {
      const auto features = host.Features(host.Pad());
      return std::count_if(features.begin(), features.end(),
                           [&](const auto& f) { return f.first == kBitmapParamsCommand; });
    };
    const auto before = sent();
    std::jthread read([&] { EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_BITMAP_PARAMS), 0); });
    EXPECT_TRUE(test::WaitUntil([&] { return sent() > before; }));
    return read;
  };

  ASSERT_TRUE(host.Start(HidSettings(kind)));
  expectAllFrames(0);
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + kBitmapParamsCommand, kNeverMs);
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + kStatusCommand, kNeverMs);
  for (int capture = 1; capture <= kCaptures; ++capture) {
    std::jthread status([&] {
      for (int i = 0; i < kStatusReads; ++i) EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_DEVICE_STATUS), 0);
    });
    {
      std::jthread acrossStop = heldRead();
      EXPECT_TRUE(host.Stop());
    }
    {
      std::jthread acrossStart = heldRead();
      EXPECT_TRUE(host.Start(HidSettings(kind)));
    }
    status.join();
    expectAllFrames(capture);
  }
  EXPECT_TRUE(host.Stop());
  EXPECT_FALSE(Logged(host.LogLines(), "THidInputFactory.Release: instance recreated."));
}

}  // namespace
}  // namespace pvpad::e2e
