// Captures from the encrypted HID pads end to end: the driver loaded as a
// host loads it, the virtual pad playing the pads file's stroke script as
// pen reports 03, the frames compared with what the script says.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;

// Consecutive repeats of one command (the status polls) as one.
std::vector<std::pair<int, int>> Squeezed(std::vector<std::pair<int, int>> sent) {
  sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
  return sent;
}

class HidCapture : public ::testing::TestWithParam<THidKind> {};

TEST_P(HidCapture, FramesCommandsAndStopFollowTheScript) {
  const THidKind kind = GetParam();
  THidPadHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  ShortText settings = Short(HidSettings(kind));
  EXPECT_NE(host.isRedorAvailable(settings.data()), 0);
  ShortText absent = Short(HidSettings(kind, "987654321"));
  EXPECT_EQ(host.isRedorAvailable(absent.data()), 0);

  ASSERT_TRUE(host.Start(HidSettings(kind)));
  const uint32_t pad = host.Pad();
  ASSERT_NE(pad, 0u);
  ASSERT_TRUE(host.WaitPlayback(pad));
  const std::vector<TDataFrameEx> expected = ExpectedHidFrames(kHidCaptureStrokes);
  ASSERT_GT(expected.size(), 20u);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (host.FramesEx().size() < expected.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  const std::vector<TDataFrameEx> frames = host.FramesEx();
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Text(frames[i]), Text(expected[i])) << "frame " << i;

  const std::vector<std::pair<int, int>> started = Squeezed(host.Features(pad));
  // The Roamix asks its firmware once, for the raster's odd-width fix.
  const std::vector<std::pair<int, int>> expectedStart =
      kind.WithClock     ? std::vector<std::pair<int, int>>{{12, 0}, {1, 0}, {2, 1}}
      : kind.Kind == 13 ? std::vector<std::pair<int, int>>{{101, 0}, {1, 0}, {39, 0}, {18, 0}, {17, 0}, {2, 1}}
                        : std::vector<std::pair<int, int>>{{101, 0}, {1, 0}, {39, 0}, {18, 0}, {2, 1}};
  EXPECT_EQ(started, expectedStart);

  EXPECT_TRUE(host.Stop());
  std::vector<std::pair<int, int>> stopped = Squeezed(host.Features(pad));
  ASSERT_FALSE(stopped.empty());
  EXPECT_EQ(stopped.back(), std::make_pair(1, 1));  // stand-by
  // Receiving is off after the stop: a report the pad sends now is not taken.
  uint8_t report[64] = {3, 1, 1, 0, 50, 0, 50, 0, 99, 0};
  EXPECT_NE(host.PadCom<decltype(&PvVirtualInputReport)>("PvVirtualInputReport")(pad, 0, report, sizeof report), 0u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(host.FramesEx().size(), expected.size());
  EXPECT_TRUE(host.Stop());
  EXPECT_TRUE(Logged(host.LogLines(), "stopCapture: HidInput instance is missing."));
}

INSTANTIATE_TEST_SUITE_P(EncryptedKinds, HidCapture, ::testing::ValuesIn(kEncryptedKinds));

TEST(HidCaptureOptions, PenDrawingIsLeftOffWithBit8AndAKeyFailsTheStart) {
  const THidKind kind = kEncryptedKinds[0];
  THidPadHost host(kind, "");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_NO_PEN_ECHO, 0);
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  const uint32_t pad = host.Pad();
  EXPECT_EQ(Squeezed(host.Features(pad)), (std::vector<std::pair<int, int>>{{12, 0}, {1, 0}}));
  EXPECT_TRUE(host.Stop());

  // A decryption key that is no RSA private key refuses the start.
  const uint8_t key[4] = {1, 2, 3, 4};
  host.SetDriverBin(PVPAD_BIN_DECRYPTION_KEY, key, sizeof key);
  EXPECT_FALSE(host.Start(HidSettings(kind)));
  EXPECT_EQ(host.GetPVPadError(), 1);
}

}  // namespace
}  // namespace pvpad::e2e
