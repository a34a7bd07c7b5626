// The hidapi backend against a fake hidapi: commands and the reader never
// share a handle, and an unplug during a read and a feature report fails
// both cleanly and leaves a pad that works again once it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Errors.h"
#include "FakeHidapi.h"
#include "HidapiDevice.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

namespace pvpad::test {
namespace {

using padcom::THidapiDevice;

std::atomic<int> g_reports{0};
void CountReport(void*, uint32_t, uint32_t, const uint8_t*, uint32_t) { ++g_reports; }

// One pad with one interface on a node that exists while it is plugged in.
class HidapiDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    TFakeHidapi::Get().Reset();
    node_ = MakeTempFolder("hidraw") + "/hidraw0";
    std::ofstream(node_).put('\n');
    g_reports = 0;
  }
  std::unique_ptr<THidapiDevice> MakeDevice() {
    auto device = std::make_unique<THidapiDevice>(0x100, 0x2133, "S1", "maker", 0x100,
                                                  std::vector<padcom::TEndPointInfo>{{0x0101, "pad"}},
                                                  std::vector<std::string>{node_});
    device->Channel(0).SetHandler(&CountReport, nullptr);
    device->Channel(0).SetEnabled(true);
    device->InputEnabled(0, true);
    return device;
  }
  void Unplug() {
    std::filesystem::remove(node_);
    TFakeHidapi::Get().Unplug();
  }
  void PlugIn() {
    std::ofstream(node_).put('\n');
    TFakeHidapi::Get().PlugIn();
  }
  std::string node_;
};

TEST_F(HidapiDevice, CommandsAndTheReaderNeverShareAHandle) {
  TFakeHidapi& fake = TFakeHidapi::Get();
  {
    auto device = MakeDevice();
    ASSERT_TRUE(fake.WaitForReads(1));
    auto commands = [&] {
      uint8_t report[65] = {};
      for (int n = 0; n < 40; ++n) {
        EXPECT_TRUE(device->GetFeature(0, report, sizeof report));
        device->SetFeature(0, report, sizeof report);
        EXPECT_TRUE(device->WriteOutput(0, report, sizeof report));
      }
    };
    std::thread a(commands), b(commands);
    for (int n = 0; n < 3; ++n) fake.QueueInput({0x03, uint8_t(n)});
    a.join();
    b.join();
    WaitUntil([&] { return g_reports >= 3; });
    EXPECT_EQ(g_reports.load(), 3);
  }
  EXPECT_EQ(fake.Overlaps(), 0) << "two threads inside one hid_device at once";
  EXPECT_EQ(fake.CallsOnClosedHandles(), 0);
  EXPECT_EQ(fake.Opens(), fake.Closes());
}

TEST_F(HidapiDevice, AnUnplugDuringAReadAndAFeatureReportFailsBothCleanly) {
  TFakeHidapi& fake = TFakeHidapi::Get();
  {
    auto device = MakeDevice();
    uint8_t report[65] = {};
    ASSERT_TRUE(device->GetFeature(0, report, sizeof report));
    ASSERT_TRUE(fake.WaitForReads(1));
    fake.HoldFeatureCalls(true);
    std::atomic<int> answered{-1};
    std::thread command([&] {
      uint8_t answer[65] = {};
      answered = device->GetFeature(0, answer, sizeof answer) ? 1 : 0;
    });
    ASSERT_TRUE(fake.WaitForFeatureCalls(1));
    Unplug();
    command.join();
    EXPECT_EQ(answered.load(), 0) << "nothing was read";
    // Later calls find the node gone: the I/O error.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { device->SetFeature(0, report, sizeof report); },
             [&] { device->GetFeature(0, report, sizeof report); },
             [&] { device->WriteOutput(0, report, sizeof report); }}) {
      try {
        call();
        ADD_FAILURE() << "a call on an unplugged pad went through";
      } catch (const padcom::TPcError& e) {
        EXPECT_EQ(e.Code, padcom::kErrIo);
      }
    }
    fake.HoldFeatureCalls(false);

    // Back again: commands reach it on a fresh handle, the reader starts anew.
    PlugIn();
    device->InputEnabled(0, false);
    device->InputEnabled(0, true);
    EXPECT_TRUE(device->GetFeature(0, report, sizeof report));
    EXPECT_EQ(report[1], 0x42);
    ASSERT_TRUE(fake.WaitForReads(1));
    fake.QueueInput({0x03, 0x01});
    WaitUntil([&] { return g_reports >= 1; });
    EXPECT_EQ(g_reports.load(), 1);
  }
  EXPECT_EQ(fake.Overlaps(), 0);
  EXPECT_EQ(fake.CallsOnClosedHandles(), 0);
  EXPECT_EQ(fake.Opens(), fake.Closes()) << "every handle closed once";
}

// Enabling input again after an unplug ended the reader starts a new one
// without the caller disabling it first.
TEST_F(HidapiDevice, AReaderEndedByAnUnplugIsReplaced) {
  TFakeHidapi& fake = TFakeHidapi::Get();
  {
    auto device = MakeDevice();
    ASSERT_TRUE(fake.WaitForReads(1));
    const int opens = fake.Opens();
    Unplug();
    PlugIn();
    // Until the old reader has seen its read fail, enabling leaves it be; then
    // it opens a new handle for a new reader.
    ASSERT_TRUE(WaitUntil([&] {
      device->InputEnabled(0, true);
      return fake.Opens() > opens;
    })) << "no new reader in 30 s";
    ASSERT_TRUE(fake.WaitForReads(1));
    fake.QueueInput({0x03, 0x02});
    WaitUntil([&] { return g_reports >= 1; });
    EXPECT_EQ(g_reports.load(), 1);
  }
  EXPECT_EQ(fake.Opens(), fake.Closes());
}

}  // namespace
}  // namespace pvpad::test
