// The pad search in-process with its direct runner, against virtual serial
// pads on COM numbers of the test's own (the fixed port rule is off).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LogRecorder.h"
#include "PadComFixture.h"
#include "driver/FastFindPad.h"
#include "driver/LibraryRoot.h"
#include "devices/serial/ComEnumeratorThread.h"
#include "driver/FastPadSearch.h"
#include "model/DeviceKindFilter.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "serial/VirtualSerialPad.h"

namespace pvpad {
namespace {

using namespace std::chrono_literals;

// The search's serial thread, the COM enumerator.
TComEnumeratorThread* ComEnumerator(const TFastPadSearch& search) {
  // dynamic_cast yields nullptr when the search made no serial thread.
  // KindsTheFilterRefusesMakeNoThreadAndFinishAtOnce relies on this.
  return dynamic_cast<TComEnumeratorThread*>(search.SerialSearch());
}

const virt::SerialPadType& ZPad() { return *virt::FindSerialPadType("zpad-usb"); }
constexpr TPadId kZPadId{0x12, 0x34, 0x56, 0x78, 0x1A};
// "018052086120026" is the identity above, three digits a byte.
std::string ZPadSettings(int port) {
  // For port 231, "%03d" gives "231" and the string becomes "018052086120026231ZPad USB V3". Eight
  // bytes hold any int's digits and sign plus the terminator.
  char head[8];
  std::snprintf(head, sizeof head, "%03d", port);
  return std::string("018052086120026") + head + "ZPad USB V3";
}

// Each pad answers after 5 ms. A failed Start is recorded as a test failure, but the pad is still
// returned.
std::unique_ptr<virt::VirtualSerialPad> StartPad(int com, bool silent = false, TPadId id = kZPadId) {
  virt::VirtualSerialPadOptions options;
  options.Type = ZPad();
  options.ComNumber = com;
  options.AnswerDelay = 5ms;
  options.Speed = 0;
  options.Silent = silent;
  options.Identity = {id[0], id[1], id[2], id[3], id[4]};
  auto pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  EXPECT_TRUE(pad->Start(&error)) << error;
  return pad;
}

// What a search reported, from whatever thread.
struct TReports {
  // The lock guards finds and progress because search threads may report concurrently. finishes is
  // atomic, so OnFinish takes no lock.
  std::mutex lock;
  std::vector<TDeviceParams> finds;
  std::vector<std::pair<int32_t, int32_t>> progress;
  std::atomic<int> finishes{0};
  void Connect(TFastPadSearch& search) {
    search.OnDeviceFound = [this](const TDeviceParams& p, int32_t) {
      std::scoped_lock hold(lock);
      finds.push_back(p);
    };
    search.OnProgress = [this](int32_t max, int32_t pos) {
      std::scoped_lock hold(lock);
      progress.emplace_back(max, pos);
    };
    search.OnFinish = [this] { ++finishes; };
  }
};

// The filter allows only dkTabletPC, so a search for dkPennavox starts no COM thread. OnFinish has
// already run once by the time Search returns, before Wait is called.
TEST(FastPadSearch, KindsTheFilterRefusesMakeNoThreadAndFinishAtOnce) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  root.Globals.globDeviceKindFilter = std::make_unique<TDeviceKindFilter>();
  root.Globals.globDeviceKindFilter->AddDeviceKind(dkTabletPC);
  test::ScopedLogRecorder log;
  {
    TFastPadSearch search(false);
    TReports reports;
    reports.Connect(search);
    search.Search(TDeviceKindSet{dkPennavox});
    EXPECT_EQ(reports.finishes.load(), 1);
    EXPECT_EQ(ComEnumerator(search), nullptr);
    EXPECT_TRUE(search.Finished());
    search.Wait();
  }
  EXPECT_EQ(log.Count("TFastPadSearch.Execute: running OnFinish"), 1);
  InstallLibraryRoot(nullptr);
}

// There are three pads: 231 matches the initial settings, 232 is silent and 233 has another
// identity. Finding the initial pad on 231 ends the other probes, and 231 is entered only once.
TEST(FastPadSearch, TheInitialPadOnItsPortEndsEveryOtherProbe) {
  auto pad = StartPad(231);
  auto silent = StartPad(232, /*silent=*/true);
  auto other = StartPad(233, false, TPadId{1, 2, 3, 4, 5});
  test::ScopedLogRecorder log;
  TReports reports;
  // 255 is a start value the search must overwrite. The check then expects 1.
  uint8_t oemType = 255;
  std::string found;
  {
    TFastPadSearch search(false);
    reports.Connect(search);
    search.InitialSettings = ZPadSettings(231);
    search.Search(TDeviceKindSet{dkPennavox});
    search.Wait();
    ComEnumerator(search)->GetInitialDeviceSettings(oemType, found);
    EXPECT_EQ(ComEnumerator(search)->PortsCount(), 3) << "the initial port is probed once";
  }
  EXPECT_EQ(found, ZPadSettings(231));
  EXPECT_EQ(oemType, 1);
  EXPECT_EQ(log.Count("TComEnumeratorThread.LocalOnDeviceFound: initial device found on COM231"), 1);
  EXPECT_EQ(log.Count("TPadSearchThread.Execute (COM232): wait result = 2"), 1);
  EXPECT_EQ(log.Count("TPadSearchThread.Execute(COM231): entering."), 1);
  EXPECT_EQ(reports.finishes.load(), 1);
  // The progress maximum is the number of ports probed from the first report
  // on. Each report carries the counts as they are when it goes out, so two
  // ports may have finished by the first; the positions only grow.
  ASSERT_FALSE(reports.progress.empty());
  std::vector<int32_t> positions;
  for (const auto& [max, position] : reports.progress) {
    EXPECT_EQ(max, 3);
    positions.push_back(position);
  }
  EXPECT_GE(positions.front(), 1);
  EXPECT_LE(positions.back(), 3);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

// There are two answering pads plus COM236, which points at /dev/null. The progress maximum counts
// three threads and drops to two once COM236 fails to open, ending at {2, 2}.
TEST(FastPadSearch, EveryPortIsReportedOnceAndAPortThatDoesNotOpenLowersTheMaximum) {
  auto a = StartPad(234);
  auto b = StartPad(235, false, TPadId{9, 8, 7, 6, 5});
  // A character device that is no serial port: listed, but it does not open.
  ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::CurrentUser, platform::kPortsKey, "COM236", "/dev/null"));
  TReports reports;
  {
    TFastPadSearch search(false);
    reports.Connect(search);
    // Even with an empty kind set, both dkPennavox pads are reported.
    search.Search({});
    search.Wait();
    EXPECT_EQ(ComEnumerator(search)->PortsCount(), 2);
  }
  // The registry value is deleted before the ASSERT below, so an early return cannot leave it
  // behind for later tests.
  platform::Registry::DeleteValue(platform::Hive::CurrentUser, platform::kPortsKey, "COM236");
  ASSERT_EQ(reports.finds.size(), 2u);
  std::vector<int> ports;
  for (const auto& p : reports.finds) {
    EXPECT_EQ(p.Kind, dkPennavox);
    EXPECT_EQ(p.DeviceName, "ZPad USB V3");
    ports.push_back(p.PortNumber);
  }
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<int>{234, 235}));
  EXPECT_EQ(reports.finishes.load(), 1);
  // Three threads counted, the one whose port does not open taken off again.
  for (const auto& [max, position] : reports.progress) {
    EXPECT_GE(max, 2);
    EXPECT_LE(position, max);
  }
  EXPECT_EQ(reports.progress.back(), (std::pair<int32_t, int32_t>{2, 2}));
}

TEST(FastFindPad, AWintabStringCountsAsFoundWithoutASearch) {
  test::ScopedLogRecorder log;
  std::string settings = "000000000000000003Wintab: Some Tablet";
  // A Wintab settings string returns true unchanged, and no search is logged.
  EXPECT_TRUE(FastFindPad(settings, 255, {}));
  EXPECT_EQ(settings, "000000000000000003Wintab: Some Tablet");
  EXPECT_EQ(log.Count("FastFindPad: Using wintab device. Result = true"), 1);
  EXPECT_EQ(log.Count("TFastPadSearch invoked"), 0);
}

TEST(FastFindPad, AMovedPadIsFoundAndItsStringRewritten) {
  auto pad = StartPad(237);
  // The settings name port 238 but the pad sits on 237, so the string is rewritten to the 237
  // form. With capacity 20, the rewrite is cut to its first 20 characters.
  std::string settings = ZPadSettings(238);
  EXPECT_TRUE(FastFindPad(settings, 255, {}));
  EXPECT_EQ(settings, ZPadSettings(237));
  std::string cut = ZPadSettings(238);
  EXPECT_TRUE(FastFindPad(cut, 20, {}));
  EXPECT_EQ(cut, ZPadSettings(237).substr(0, 20)) << "kept within the caller's capacity";
}

TEST(FastPadSearch, EightPortsAtOnce) {
  std::vector<std::unique_ptr<virt::VirtualSerialPad>> pads;
  // Ports 240 to 247 each carry a pad whose first identity byte differs, and all eight must be
  // reported.
  for (int i = 0; i < 8; ++i) pads.push_back(StartPad(240 + i, false, TPadId{uint8_t(i), 1, 2, 3, 4}));
  TReports reports;
  {
    TFastPadSearch search(false);
    reports.Connect(search);
    search.Search(TDeviceKindSet{dkPennavox});
    search.Wait();
  }
  EXPECT_EQ(reports.finds.size(), 8u);
  EXPECT_EQ(reports.finishes.load(), 1);
}

// Both families at once: the COM ports and the pad-communication library.
class FastPadSearchBothFamilies : public test::PadComFixture {
 protected:
  // padCom_, with one HID pad of serial B1, moves into the globals, so the search covers it
  // alongside the COM ports. TearDown resets it before the root and fixture go.
  void SetUp() override {
    LoadWith("[hid a]\nkind = vireoGlyph V3\nserial = B1\n");
    InstallLibraryRoot(&root_);
    root_.Globals.globPadCom = std::move(padCom_);
  }
  void TearDown() override {
    root_.Globals.globPadCom.reset();
    InstallLibraryRoot(nullptr);
    PadComFixture::TearDown();
  }
  TLibraryRoot root_;
};

TEST_F(FastPadSearchBothFamilies, OnFinishRunsOnceWhenTheLastThreadEnds) {
  // Five rounds repeat the check that OnFinish runs exactly once. Each round starts its own pad on
  // 248 and destroys it at the end of the round, and finds one serial and one HID pad.
  for (int round = 0; round < 5; ++round) {
    auto pad = StartPad(248);
    TReports reports;
    {
      TFastPadSearch search(false);
      reports.Connect(search);
      search.Search({});
      search.Wait();
      EXPECT_TRUE(search.Finished());
    }
    EXPECT_EQ(reports.finishes.load(), 1);
    ASSERT_EQ(reports.finds.size(), 2u);
    // Progress sums both families: one port, one library pass.
    const std::pair<int32_t, int32_t> done{2, 2};
    EXPECT_NE(std::find(reports.progress.begin(), reports.progress.end(), done), reports.progress.end());
  }
}

}  // namespace
}  // namespace pvpad
