// One pad object used from several threads at once, as the colour pads'
// button poll will use it beside the host: each command and its answer is
// one step under the object's command lock, and the last user out closes
// the pad. Run under the thread sanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"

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

}  // namespace
}  // namespace pvpad::e2e
