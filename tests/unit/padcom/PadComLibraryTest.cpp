// The pad-communication library against its virtual pads, through the binding:
// enumeration, the basic commands and their answers, faults, input delivery.
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "PadComFixture.h"
#include "model/ModelTable.h"
#include "platform/Event.h"

namespace pvpad::test {
namespace {

using TReport = std::array<uint8_t, 65>;

// A 65-byte feature report with the command in byte 1 and its parameter in byte 2; byte 0 stays 0.
TReport Command(uint8_t command, uint8_t param) {
  TReport r{};
  r[1] = command;
  r[2] = param;
  return r;
}

class PadComLibrary : public PadComFixture {
 protected:
  void SetUp() override { LoadWith(kTwoPads); }
  void Send(uint32_t pad, const TReport& r) { padCom_->SetFeature(pad, 0, r.data(), 65); }
  // The next answer, or nullopt when none is readable.
  std::optional<TReport> Answer(uint32_t pad) {
    TReport r;
    // The 0xEE fill shows which bytes the library did not write.
    r.fill(0xEE);
    // GetFeature returns 0 when no answer is queued.
    if (padCom_->GetFeature(pad, 0, r.data(), 65) == 0) return std::nullopt;
    return r;
  }
};

TEST_F(PadComLibrary, EnumeratesTheVirtualPadsWithTheirIdentities) {
  // The first pad is a vireoGlyph V3 with one interface and the second a Roamix with two; ids come
  // from the model table.
  const std::vector<uint32_t> pads = Enumerate();
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(padCom_->GetDeviceCount(), 2u);
  const auto v3 = FindModelByKind(dkVireoGlyphV3);
  const auto roamix = FindModelByKind(dkVireoGlyphRoamix);
  ASSERT_TRUE(v3 && roamix);
  EXPECT_EQ(padCom_->GetVendorId(pads[0]), v3->DefaultVid);
  EXPECT_EQ(padCom_->GetProductId(pads[0], 0), v3->ProductId);
  EXPECT_EQ(padCom_->GetSerialNumber(pads[0]), u"123456789");
  EXPECT_EQ(padCom_->GetUsbVersion(pads[0]), 0x0215u);
  EXPECT_EQ(padCom_->GetEndPointCount(pads[0]), 1u);
  EXPECT_EQ(padCom_->GetProductName(pads[0], 0), u"vireoGlyph V3");
  EXPECT_EQ(padCom_->GetVendorName(pads[0]), u"Pennavox");
  EXPECT_EQ(padCom_->GetProductId(pads[1], 0), roamix->ProductId);
  EXPECT_EQ(padCom_->GetEndPointCount(pads[1]), 2u);
  EXPECT_EQ(padCom_->GetProductName(pads[1], 1), u"Interface 2");
  EXPECT_EQ(padCom_->GetVendorName(pads[1]), u"Pennavox GmbH");
  // A new enumeration keeps the handles.
  EXPECT_EQ(Enumerate(), pads);
  // After a start has listed every pad, Next returns 0.
  EXPECT_EQ(padCom_->EnumerateDevicesNext(), 0u);
}

TEST_F(PadComLibrary, BasicCommandsAnswerWithTheirLayouts) {
  // Answers queue in command order, and command 2 adds none, so stand-by answers first. The serial
  // answer follows with its nine digits at bytes 7..15 and a zero after them; commandCount still
  // counts all three commands.
  const uint32_t pad = Enumerate().at(0);
  EXPECT_FALSE(Answer(pad));
  Send(pad, Command(1, 1));  // stand-by
  Send(pad, Command(2, 1));  // pen drawing: no answer
  Send(pad, Command(16, 0)); // serial number
  auto mode = Answer(pad);
  ASSERT_TRUE(mode);
  EXPECT_EQ((*mode)[0], 0);
  EXPECT_EQ((*mode)[1], 1);
  EXPECT_EQ((*mode)[2], 1);
  auto serial = Answer(pad);
  ASSERT_TRUE(serial);
  EXPECT_EQ((*serial)[1], 16);
  EXPECT_EQ(std::string(serial->begin() + 7, serial->begin() + 16), "123456789");
  EXPECT_EQ((*serial)[16], 0);
  EXPECT_FALSE(Answer(pad));
  uint32_t count = 0;
  ASSERT_EQ(commandCount(pad, &count), 0u);
  EXPECT_EQ(count, 3u);
}

TEST_F(PadComLibrary, ClockAnswersInPackedDecimalAndTakesWrites) {
  const uint32_t pad = Enumerate().at(0);
  // 2026-12-16 05:07:09, a Wednesday.
  TReport write = Command(11, 0);
  // Seven packed-decimal bytes from byte 7: seconds, minutes, hours, weekday, day, month, year, as
  // the leap-day checks below confirm by position.
  const uint8_t clock[7] = {0x09, 0x07, 0x05, 0x03, 0x16, 0x12, 0x26};
  std::copy(std::begin(clock), std::end(clock), write.begin() + 7);
  Send(pad, write);
  auto written = Answer(pad);
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)[1], 11);
  Send(pad, Command(12, 0));
  auto read = Answer(pad);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[1], 12);
  // Seconds may have moved on by one; the rest is exact.
  EXPECT_TRUE((*read)[7] == 0x09 || (*read)[7] == 0x10);
  // Bytes 8..13, minutes through year, must match exactly.
  EXPECT_EQ(std::vector<uint8_t>(read->begin() + 8, read->begin() + 14),
            std::vector<uint8_t>(clock + 1, clock + 7));
  // A pad without a clock value answers seven zero bytes.
  ASSERT_EQ(setClock(pad, 0, 1), 0u);
  Send(pad, Command(12, 0));
  read = Answer(pad);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::vector<uint8_t>(read->begin() + 7, read->begin() + 14), std::vector<uint8_t>(7, 0));
  // 2000-02-29 23:59:58, a Tuesday: a leap day.
  ASSERT_EQ(setClock(pad, (31 + 28) * 86400 + 86398, 0), 0u);
  Send(pad, Command(12, 0));
  read = Answer(pad);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[11], 0x29);
  EXPECT_EQ((*read)[12], 0x02);
  EXPECT_EQ((*read)[13], 0x00);
  EXPECT_EQ((*read)[10], 0x02);
}

TEST_F(PadComLibrary, AnswerFaultsDropDuplicateAndDelay) {
  const uint32_t pad = Enumerate().at(0);
  // Fault 1 removes the next answer and fault 2 queues it twice. A 600000 delay keeps the answer
  // from being readable yet, and an unknown fault code is refused with a nonzero result.
  ASSERT_EQ(fault(pad, 1 /* drop */, 1), 0u);
  Send(pad, Command(1, 1));
  EXPECT_FALSE(Answer(pad));
  ASSERT_EQ(fault(pad, 2 /* duplicate */, 1), 0u);
  Send(pad, Command(16, 0));
  EXPECT_TRUE(Answer(pad));
  EXPECT_TRUE(Answer(pad));
  EXPECT_FALSE(Answer(pad));
  ASSERT_EQ(delay(pad, 600000), 0u);
  Send(pad, Command(1, 1));
  EXPECT_FALSE(Answer(pad));
  EXPECT_NE(fault(pad, 99, 1), 0u);
  // Reset drops queued answers.
  ASSERT_EQ(delay(pad, 0), 0u);
  // With the delay back at 0, the held stand-by answer would become readable; command 252 must
  // remove it along with its own.
  Send(pad, Command(252, 0));
  EXPECT_FALSE(Answer(pad));
}

TEST_F(PadComLibrary, ShortReadsGetTheAnswersStartAndNoOverrun) {
  const uint32_t pad = Enumerate().at(0);
  Send(pad, Command(16, 0));
  std::array<uint8_t, 12> small;
  small.fill(0xEE);
  // Asking for 9 bytes still returns 1 and copies only those: byte 1 is the command, byte 7 the
  // serial's first digit, and byte 9 keeps its 0xEE fill.
  ASSERT_EQ(padCom_->GetFeature(pad, 0, small.data(), 9), 1u);
  EXPECT_EQ(small[1], 16);
  EXPECT_EQ(small[7], '1');
  EXPECT_EQ(small[9], 0xEE);
}

TEST_F(PadComLibrary, CommandsCarryTimeStamps) {
  const uint32_t pad = Enumerate().at(0);
  Send(pad, Command(2, 1));
  Send(pad, Command(4, 1));
  uint8_t data[65];
  uint32_t length = 0;
  uint64_t first = 0, second = 0;
  // getCommand returns the recorded commands by index with their length and time stamp. The stamps
  // never go down, and index 2, past the last command, fails.
  ASSERT_EQ(getCommand(pad, 0, data, sizeof data, &length, &first), 0u);
  EXPECT_EQ(length, 65u);
  EXPECT_EQ(data[1], 2);
  ASSERT_EQ(getCommand(pad, 1, data, sizeof data, &length, &second), 0u);
  EXPECT_EQ(data[1], 4);
  EXPECT_LE(first, second);
  EXPECT_NE(getCommand(pad, 2, data, sizeof data, &length, &second), 0u);
}

// Collects delivered reports; the test waits on `arrived`.
struct TCollector {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> reports;
  std::vector<uint32_t> endPoints;
  // The last delivering thread, compared afterwards with the test's own.
  std::thread::id thread;
  // arrived is set once this many reports have come in.
  std::size_t expected = 0;
  platform::Event arrived;
  // Runs on the library's delivery thread, so every field is written under the mutex; the pad
  // argument is ignored.
  static void OnData(void* object, uint32_t, uint32_t endPoint, const uint8_t* data, uint32_t length) {
    auto* self = static_cast<TCollector*>(object);
    std::scoped_lock lock(self->mutex);
    self->reports.emplace_back(data, data + length);
    self->endPoints.push_back(endPoint);
    self->thread = std::this_thread::get_id();
    if (self->reports.size() >= self->expected) self->arrived.Set();
  }
};

TEST_F(PadComLibrary, InputReportsReachTheHandlerOncePerReportOnTheLibrarysThread) {
  const uint32_t pad = Enumerate().at(1);
  TCollector collector;
  collector.expected = 3;
  padCom_->SetOnDataReceivedHandler(pad, 1, {&TCollector::OnData, &collector});
  const uint8_t report[3][4] = {{3, 1, 2, 3}, {3, 4, 5, 6}, {3, 7, 8, 9}};
  // Not enabled: nothing is taken.
  EXPECT_NE(input(pad, 1, report[0], 4), 0u);
  padCom_->SetDataReceivingEnabled(pad, 1, true);
  for (const auto& r : report) ASSERT_EQ(input(pad, 1, r, 4), 0u);
  ASSERT_TRUE(collector.arrived.Wait(10000));
  padCom_->SetDataReceivingEnabled(pad, 1, false);
  // Taking the mutex orders these reads after the handler's last writes.
  std::scoped_lock lock(collector.mutex);
  ASSERT_EQ(collector.reports.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(collector.reports[i], std::vector<uint8_t>(report[i], report[i] + 4));
  EXPECT_EQ(collector.endPoints, (std::vector<uint32_t>{1, 1, 1}));
  EXPECT_NE(collector.thread, std::this_thread::get_id());
  EXPECT_NE(input(pad, 1, report[0], 4), 0u);
}

TEST_F(PadComLibrary, QueuedReportsAreCountedAndFlushed) {
  const uint32_t pad = Enumerate().at(0);
  // Without a handler, reports are taken and dropped by the delivery thread;
  // with one that blocks, they queue up behind it.
  struct TBlocker {
    platform::Event entered, release;
    // Signals entry and then blocks the delivery thread, so the next reports stay queued behind
    // it.
    static void OnData(void* object, uint32_t, uint32_t, const uint8_t*, uint32_t) {
      auto* self = static_cast<TBlocker*>(object);
      self->entered.Set();
      self->release.Wait(10000);
    }
  } blocker;
  padCom_->SetOnDataReceivedHandler(pad, 0, {&TBlocker::OnData, &blocker});
  padCom_->SetDataReceivingEnabled(pad, 0, true);
  const uint8_t r[2] = {1, 2};
  ASSERT_EQ(input(pad, 0, r, 2), 0u);
  ASSERT_TRUE(blocker.entered.Wait(10000));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(input(pad, 0, r, 2), 0u);
  // The report inside the handler is no longer counted; only the three behind it are.
  EXPECT_EQ(padCom_->GetDataPacketsAvailable(pad, 0), 3u);
  padCom_->FlushDataPackets(pad, 0);
  EXPECT_EQ(padCom_->GetDataPacketsAvailable(pad, 0), 0u);
  // Released only after the flush, so the handler is still busy while the queue is counted and
  // emptied.
  blocker.release.Set();
  padCom_->SetDataReceivingEnabled(pad, 0, false);
}

TEST_F(PadComLibrary, RemovingTheHandlerWaitsForTheCallInFlight) {
  const uint32_t pad = Enumerate().at(0);
  struct TSlow {
    platform::Event entered, release;
    std::atomic<bool> done{false};
    // done is set only after release, so it shows whether the call had finished.
    static void OnData(void* object, uint32_t, uint32_t, const uint8_t*, uint32_t) {
      auto* self = static_cast<TSlow*>(object);
      self->entered.Set();
      self->release.Wait(10000);
      self->done = true;
    }
  } slow;
  padCom_->SetOnDataReceivedHandler(pad, 0, {&TSlow::OnData, &slow});
  padCom_->SetDataReceivingEnabled(pad, 0, true);
  const uint8_t r[2] = {1, 2};
  ASSERT_EQ(input(pad, 0, r, 2), 0u);
  ASSERT_TRUE(slow.entered.Wait(10000));
  std::atomic<bool> doneWhenRemoved{false};
  std::thread remover([&] {
    // Removing the handler must wait for the running call: done is read right after, and the test
    // expects true.
    padCom_->SetOnDataReceivedHandler(pad, 0, {});
    doneWhenRemoved = slow.done.load();
  });
  slow.release.Set();
  remover.join();
  EXPECT_TRUE(doneWhenRemoved);
  padCom_->SetDataReceivingEnabled(pad, 0, false);
}

TEST_F(PadComLibrary, DisablingFromInsideTheHandlerDoesNotDeadlock) {
  const uint32_t pad = Enumerate().at(0);
  struct TSelfStop {
    TPvPadCom* padCom = nullptr;
    uint32_t pad = 0;
    platform::Event stopped;
    // Disables receiving and removes itself from the delivery thread; both calls must return
    // rather than wait for that same thread to end.
    static void OnData(void* object, uint32_t, uint32_t, const uint8_t*, uint32_t) {
      auto* self = static_cast<TSelfStop*>(object);
      self->padCom->SetDataReceivingEnabled(self->pad, 0, false);
      self->padCom->SetOnDataReceivedHandler(self->pad, 0, {});
      self->stopped.Set();
    }
  } selfStop;
  selfStop.padCom = padCom_.get();
  selfStop.pad = pad;
  padCom_->SetOnDataReceivedHandler(pad, 0, {&TSelfStop::OnData, &selfStop});
  padCom_->SetDataReceivingEnabled(pad, 0, true);
  const uint8_t r[2] = {1, 2};
  ASSERT_EQ(input(pad, 0, r, 2), 0u);
  ASSERT_TRUE(selfStop.stopped.Wait(10000));
  // Enabling again after the thread stopped itself starts a new one.
  TCollector collector;
  collector.expected = 1;
  padCom_->SetOnDataReceivedHandler(pad, 0, {&TCollector::OnData, &collector});
  padCom_->SetDataReceivingEnabled(pad, 0, true);
  ASSERT_EQ(input(pad, 0, r, 2), 0u);
  EXPECT_TRUE(collector.arrived.Wait(10000));
  padCom_->SetDataReceivingEnabled(pad, 0, false);
}

TEST_F(PadComLibrary, CallsForDifferentPadsRunFromSeveralThreadsAtOnce) {
  const std::vector<uint32_t> pads = Enumerate();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (uint32_t pad : pads) {
    // Each pad gets its own thread sending command 1 with parameter i and expecting byte 2 of the
    // answer to echo i. A mismatch, a missing answer or an exception counts as wrong.
    threads.emplace_back([&, pad] {
      for (int i = 0; i < 200; ++i) {
        try {
          TReport c = Command(1, static_cast<uint8_t>(i));
          padCom_->SetFeature(pad, 0, c.data(), 65);
          TReport a{};
          if (padCom_->GetFeature(pad, 0, a.data(), 65) != 1 || a[2] != static_cast<uint8_t>(i)) ++wrong;
          padCom_->GetSerialNumber(pad);
        } catch (...) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PadComLibrary, ABadPadsFileIsRefusedAndKeepsThePadsLoaded) {
  const struct {
    const char* text;
  } bad[] = {{"[hid]\nkind = no such pad\n"}, {"[hid]\nvid = 0x1FFFF\n"}, {"[hid]\nserial\n"},
             {"[hid]\ninterfaces = 0\n"}, {"[hid]\ncolour = red\n"}, {"[hid]\nrelease = 12abc\n"}};
  // Each file has one bad entry: an unknown kind, a VID over 16 bits, a key without a value, zero
  // interfaces, an unknown key, or a number with trailing text. A missing file also fails, and the
  // two pads loaded before stay enumerable.
  for (const auto& b : bad) {
    const std::string file = folder_ + "/bad.ini";
    std::ofstream(file) << b.text;
    EXPECT_NE(load(file.c_str()), 0u) << b.text;
  }
  EXPECT_NE(load((folder_ + "/missing.ini").c_str()), 0u);
  EXPECT_EQ(Enumerate().size(), 2u);
}

TEST(PadComHidapi, WithoutPadsTheEnumerationIsEmptyAndRaisesNothing) {
  // Without the virtual-pad variable the library uses hidapi. With no pad attached, adding a
  // vendor id succeeds, enumeration finds no devices and nothing is thrown.
  unsetenv("PVPADCOM_VIRTUAL");
  TPvPadCom padCom(TLoggingCallBackProcedure{}, PadComPath());
  EXPECT_TRUE(padCom.AddVendorId(0x2A9D));
  EXPECT_EQ(padCom.EnumerateDevicesStart(), 0u);
  EXPECT_EQ(padCom.EnumerateDevicesNext(), 0u);
  EXPECT_EQ(padCom.GetDeviceCount(), 0u);
}

}  // namespace
}  // namespace pvpad::test
