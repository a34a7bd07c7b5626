// The HID command protocol against the virtual pads: opening by ids and exact
// serial number, the basic commands' bytes, spacing, answers and statistics.
#include <atomic>
#include <functional>

#include "PadComFixture.h"
#include "devices/hid/HidInputVG.h"
#include "model/ModelTable.h"
#include "platform/testing/ManualClock.h"

namespace pvpad::test {
namespace {

// A pad of the later generations' report size that accepts every report.
class TTestHidPad final : public THidInputVG {
 public:
  using THidInputVG::THidInputVG;
  // 65 bytes matches the buffers that the tests below read logged commands into.
  uint32_t GetFeatureReportSize() override { return 65; }
  bool IsReportValid(const THIDInReport&) override { return true; }
  bool ParseClockReport(const THIDInReport& Report) override { return ParseClockReportNoCheck(Report); }
  // Writing the time is reduced to a single command 11 with parameter 0.
  bool WriteTime(const TSystemTime&) override { return SendCmd(11, 0); }
};

class HidInputVG : public PadComFixture {
 protected:
  // ASSERT_TRUE in SetUp ends the test early if the V3 model is missing, so every test can rely on
  // vid_ and pid_ naming the virtual pad.
  void SetUp() override {
    LoadWith(kTwoPads);
    const auto v3 = FindModelByKind(dkVireoGlyphV3);
    ASSERT_TRUE(v3);
    vid_ = v3->DefaultVid;
    pid_ = v3->ProductId;
  }
  // Each call builds a new, unopened pad over the shared padCom_; the default serial is the one
  // the first test shows opening.
  std::unique_ptr<TTestHidPad> Pad(const std::string& serial = "123456789") {
    return std::make_unique<TTestHidPad>(vid_, pid_, serial, *padCom_);
  }
  // Command and parameter of every command the pad got, oldest first.
  std::vector<std::pair<int, int>> Sent(uint32_t device) {
    // ASSERT_* cannot be used in a function returning a value, so failures here are reported with
    // EXPECT_* and the loop carries on.
    std::vector<std::pair<int, int>> sent;
    uint32_t count = 0;
    EXPECT_EQ(commandCount(device, &count), 0u);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t data[65];
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(getCommand(device, i, data, sizeof data, &length, &stamp), 0u);
      // In each logged report, byte 1 is the command and byte 2 its parameter.
      sent.emplace_back(data[1], data[2]);
    }
    return sent;
  }
  uint32_t vid_ = 0, pid_ = 0;
};

TEST_F(HidInputVG, OpensThePadWithTheExactSerialNumberOnly) {
  const struct {
    const char* serial;
    bool found;
  } cases[] = {{"123456789", true}, {"12345678", false}, {"1234567890", false}, {"", false}, {"RX0000042", false}};
  for (const auto& c : cases) {
    auto pad = Pad(c.serial);
    EXPECT_EQ(pad->Open(), c.found) << c.serial;
    EXPECT_EQ(pad->IsOpened(), c.found) << c.serial;
    EXPECT_EQ(pad->IsAvailable(c.serial), c.found) << c.serial;
  }
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  EXPECT_EQ(pad->Device(), Enumerate().at(0));
  EXPECT_EQ(pad->ReportedVendorName(), "Pennavox");
  EXPECT_EQ(pad->ReportedProductName(), "vireoGlyph V3");
  EXPECT_EQ(pad->ReportedProductVersion(), 0x0215);
  // Version 0x0215 is shown as "2.15", high byte as major and low byte as minor.
  EXPECT_EQ(pad->GetReportedProductVersionString(), "2.15");
  pad->Close();
  EXPECT_FALSE(pad->IsOpened());
}

TEST_F(HidInputVG, BasicCommandsSendTheirBytesAndClosedPadsSendNothing) {
  platform::ManualClock clock;
  // With the manual clock, the waits between commands advance the fake clock instead of taking
  // real time.
  platform::ScopedClock use(clock);
  struct TCase {
    const char* what;
    std::function<bool(TTestHidPad&)> call;
    bool sent;
    int command, param;
  };
  const std::vector<TCase> cases = {
      {"stand-by", [](TTestHidPad& p) { return p.SetMode(hmStandBy); }, true, 1, 1},
      {"calibrate mode", [](TTestHidPad& p) { return p.SetMode(hmCalibrate); }, true, 3, 0},
      {"sign mode", [](TTestHidPad& p) { return p.SetMode(hmSign); }, false, 0, 0},
      {"pen drawing on", [](TTestHidPad& p) { return p.EnablePenDrawing(true); }, true, 2, 1},
      {"pen drawing off", [](TTestHidPad& p) { return p.EnablePenDrawing(false); }, true, 2, 0},
      {"calibrate", [](TTestHidPad& p) { return p.Calibrate(); }, true, 3, 0},
      {"turn 0", [](TTestHidPad& p) { return p.TurnDisplay(0); }, true, 4, 0},
      {"turn 180", [](TTestHidPad& p) { return p.TurnDisplay(180); }, true, 4, 1},
      {"turn 90", [](TTestHidPad& p) { return p.TurnDisplay(90); }, false, 0, 0},
      {"rotation button shown", [](TTestHidPad& p) { return p.EnableRotationButton(true); }, true, 13, 2},
      {"rotation button hidden", [](TTestHidPad& p) { return p.EnableRotationButton(false); }, true, 13, 0},
      {"battery good", [](TTestHidPad& p) { return p.SetBatteryState(true); }, true, 14, 1},
      {"battery low", [](TTestHidPad& p) { return p.SetBatteryState(false); }, true, 14, 0},
      {"reset", [](TTestHidPad& p) { p.Reset(); return p.IsOpened(); }, true, 252, 0},
  };
  // Every pad in this test opens the same device, so its log keeps growing; each case compares
  // against the count taken before it.
  const uint32_t device = Enumerate().at(0);
  for (const TCase& c : cases) {
    const std::size_t before = Sent(device).size();
    auto closed = Pad();
    // For cases that send nothing this holds whatever the call returns; for the rest, a closed pad
    // must report failure.
    EXPECT_FALSE(c.call(*closed) && c.sent) << c.what << " on a closed pad";
    EXPECT_EQ(Sent(device).size(), before) << c.what;
    auto pad = Pad();
    ASSERT_TRUE(pad->Open());
    EXPECT_EQ(c.call(*pad), c.sent) << c.what;
    const auto sent = Sent(device);
    // An open pad adds exactly one command when the case sends one and none otherwise, e.g. sign
    // mode and a 90 degree turn.
    ASSERT_EQ(sent.size(), before + (c.sent ? 1 : 0)) << c.what;
    if (c.sent) {
      EXPECT_EQ(sent.back(), std::make_pair(c.command, c.param)) << c.what;
    }
  }
}

TEST_F(HidInputVG, BitmapsAreCutTo32Bytes) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  std::vector<uint8_t> bitmap(40);
  // Values 1..40 contain no zero, so a zero right after the 32nd byte shows the 33rd was cut.
  for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(pad->WriteBitmap(7, 3, bitmap.data(), 40, 1));
  uint8_t data[65];
  uint32_t length = 0;
  uint64_t stamp = 0;
  ASSERT_EQ(getCommand(pad->Device(), 0, data, sizeof data, &length, &stamp), 0u);
  EXPECT_EQ(data[1], 10);
  EXPECT_EQ(data[2], 5);
  EXPECT_EQ(data[3], 7);
  EXPECT_EQ(data[4], 3);
  // The length is little-endian in bytes 5 and 6: 40 bytes requested, 32 sent.
  EXPECT_EQ(data[5] | (data[6] << 8), 32);
  EXPECT_EQ(std::vector<uint8_t>(data + 7, data + 39), std::vector<uint8_t>(bitmap.begin(), bitmap.begin() + 32));
  EXPECT_EQ(data[39], 0);
}

// Without a manual clock, real time passes, and the library's own timestamps are checked.
TEST_F(HidInputVG, CommandsAreAtLeastTenMillisecondsApartOnThePadsClock) {
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  // Alternating on and off gives four distinct commands.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pad->EnablePenDrawing(i % 2 == 0));
  uint64_t previous = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    uint8_t data[65];
    uint32_t length = 0;
    uint64_t stamp = 0;
    ASSERT_EQ(getCommand(pad->Device(), i, data, sizeof data, &length, &stamp), 0u);
    if (i > 0) {
      // The stamps count microseconds, so 10000 is the ten milliseconds in the test name.
      EXPECT_GE(stamp - previous, 10000u) << "command " << i;
    }
    previous = stamp;
  }
}

TEST_F(HidInputVG, PrepareCommandSleepsOnlyForTheRestOfTheSpacing) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  auto pad = Pad();  // its creation counts as the last command
  ASSERT_TRUE(pad->Open());
  // 4 ms after the last command, Calibrate has to wait the remaining 6 ms of the 10 ms spacing.
  clock.Advance(4);
  const uint32_t start = clock.TickCount();
  ASSERT_TRUE(pad->Calibrate());
  EXPECT_EQ(clock.TickCount() - start, 6u);
  // 25 ms is already past the spacing, so no sleep call is made at all.
  clock.Advance(25);
  const int sleeps = clock.SleepCalls();
  ASSERT_TRUE(pad->Calibrate());
  EXPECT_EQ(clock.SleepCalls(), sleeps);
}

TEST_F(HidInputVG, ReadsTheClockAndTheSerialNumber) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  // 2024-02-29 13:45:30, a Thursday.
  const int64_t days = 366 * 6 + 365 * 18 + 31 + 28;  // 2000-01-01 to 2024-02-29
  // The value is seconds since 2000-01-01 00:00:00: days times 86400 plus 13:45:30.
  ASSERT_EQ(setClock(pad->Device(), days * 86400 + 13 * 3600 + 45 * 60 + 30, 0), 0u);
  TSystemTime time;
  ASSERT_TRUE(pad->ReadTime(100, time));
  EXPECT_EQ(time.wYear, 2024);
  EXPECT_EQ(time.wMonth, 2);
  EXPECT_EQ(time.wDay, 29);
  // 2000-01-01 was a Saturday; counting Sunday as 0, 2024-02-29 is day 4.
  EXPECT_EQ(time.wDayOfWeek, 4);
  EXPECT_EQ(time.wHour, 13);
  EXPECT_EQ(time.wMinute, 45);
  // Only a lower bound is checked for the seconds.
  EXPECT_GE(time.wSecond, 30);
  EXPECT_EQ(time.wMilliseconds, 0);
  // No clock value: the answer is refused and the wait times out.
  ASSERT_EQ(setClock(pad->Device(), 0, 1), 0u);
  EXPECT_FALSE(pad->ReadTime(50, time));
  unsigned char serial[256] = {};
  ASSERT_TRUE(pad->ReadSerialNumber(100, serial, 255));
  // Byte 0 holds the length and the characters follow from byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(serial + 1), serial[0]), "123456789");
  ASSERT_TRUE(pad->ReadSerialNumber(100, serial, 4));
  // A limit of 4 keeps only the first four characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(serial + 1), serial[0]), "1234");
}

TEST_F(HidInputVG, SerialAnswersKeepAllNineBytesAndAllZeroIsRefused) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  ASSERT_EQ(setSerial(pad->Device(), "123"), 0u);
  // A null buffer of size 0 is accepted, and the answer is still kept for ReceivedSerial.
  ASSERT_TRUE(pad->ReadSerialNumber(100, nullptr, 0));
  // The answer keeps all nine bytes, with the short serial padded by zeros.
  EXPECT_EQ(pad->ReceivedSerial(), std::string("123\0\0\0\0\0\0", 9));
  ASSERT_EQ(setSerial(pad->Device(), ""), 0u);
  // An empty serial makes the answer all zero, which the test name says is refused.
  EXPECT_FALSE(pad->ReadSerialNumber(100, nullptr, 0));
}

TEST_F(HidInputVG, LibraryErrorsBecomeFalseAndNone) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  ASSERT_EQ(fault(pad->Device(), 3 /* fail call */, 1), 0u);
  EXPECT_FALSE(pad->EnablePenDrawing(true));
  // The next command succeeds, so the injected fault affected only the one call.
  ASSERT_TRUE(pad->SetMode(hmStandBy));
  ASSERT_EQ(fault(pad->Device(), 3, 1), 0u);
  // A failed read gives horkNone instead of an error.
  EXPECT_EQ(pad->GetReport(), horkNone);
  // The answer is still queued for the next read.
  EXPECT_EQ(pad->GetReport(), horkModeSet);
}

TEST_F(HidInputVG, FreeingAnOpenPadStopsDeliveryAndRemovesTheHandler) {
  struct TCount {
    std::atomic<int> calls{0};
    // Deliveries are counted atomically through the object pointer passed at registration.
    static void OnData(void* object, uint32_t, uint32_t, const uint8_t*, uint32_t) {
      static_cast<TCount*>(object)->calls++;
    }
  } count;
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  const uint32_t device = pad->Device();
  padCom_->SetOnDataReceivedHandler(device, 0, {&TCount::OnData, &count});
  pad->EnableDataReceiving(hmSign);
  const uint8_t report[2] = {1, 2};
  ASSERT_EQ(input(device, 0, report, 2), 0u);
  // Destroying the open pad must turn receiving off and remove the handler.
  pad.reset();
  // Receiving is off: the library refuses further reports.
  EXPECT_NE(input(device, 0, report, 2), 0u);
  // At most the one report sent before freeing may have been delivered.
  EXPECT_LE(count.calls.load(), 1);
}

TEST_F(HidInputVG, EnableDataReceivingDeliversOnlyInSignMode) {
  auto pad = Pad();
  ASSERT_TRUE(pad->Open());
  const uint8_t report[2] = {1, 2};
  pad->EnableDataReceiving(hmSign);
  EXPECT_EQ(input(pad->Device(), 0, report, 2), 0u);
  pad->EnableDataReceiving(hmStandBy);
  // Outside sign mode the library refuses input, and nothing is queued.
  EXPECT_NE(input(pad->Device(), 0, report, 2), 0u);
  EXPECT_EQ(pad->GetDataPacketsAvailable(), 0u);
}

TEST(HidFrameStatistics, CountsGapsInThePacketCounter) {
  const struct {
    std::vector<int> counters;
    uint32_t lost;
  } cases[] = {
      {{254, 255, 0, 1}, 0}, {{10, 13}, 2}, {{7}, 0}, {{200, 10}, 65}, {{5, 5}, 255}, {{0, 1, 2, 3}, 0},
  };
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  // The pad is never opened, so the statistics work without a loaded library.
  TPvPadCom unloaded;
  for (const auto& c : cases) {
    TTestHidPad pad(1, 2, "x", unloaded);
    // Counting 99 and then resetting keeps 99 from being compared with each case's first counter.
    pad.CountFrameNumber(99);
    pad.ResetFrameStatistics();  // the first report after it compares with nothing
    for (int counter : c.counters) pad.CountFrameNumber(static_cast<uint8_t>(counter));
    EXPECT_EQ(pad.LostFrames(), c.lost) << c.counters.size();
  }
}

}  // namespace
}  // namespace pvpad::test
