// The tablet layer through its entry points, loaded as the driver loads it:
// information answers, contexts, packets and their queue, messages, the
// calls it does not support, and its exported names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "WaitUntil.h"
#include "WintabLayerFixture.h"

namespace pvwintab::test {
namespace {

// Tablet description used by most tests. x 100..1100 and y 50..550 give extents 1000 and 500.
// Units 1 with resolution 1000 gives axUnits 1 and axResolution 1000 << 16. The rate 100 is what
// WT_STA_PKTRATE reports.
constexpr const char* kTabletFile =
    "[tablet test]\n"
    "interface = Test Layer\n"
    "device = Pen 9\n"
    "x = 100 1100\n"
    "y = 50 550\n"
    "units = 1\n"
    "resolution = 1000\n"
    "pressure = 0 1023\n"
    "rate = 100\n"
    "speed = 0\n";

// The driver's packet (mask 0x15E0).
struct TDriverPacket {
  // Field order must follow the layer's packet layout for mask 0x15E0: eight 4-byte values make 32
  // bytes, which the static_assert holds.
  uint32_t cursor, buttons;
  int32_t x, y;
  uint32_t pressure;
  int32_t orientation[3];
};
static_assert(sizeof(TDriverPacket) == 32);

// The packet test below expects this script's move 5000 10000 500 to come out as x 500, y 0 and
// pressure 511 on the tablet above.
constexpr const char* kTickScript =
    "pen down\n"
    "move 0 0 1000 0\n"
    "move 5000 10000 500 10\n"
    "move 10000 5000 0 15\n"
    "pen up\n"
    "move 2000 2000 0 5\n";

// A null buffer asks for the size, and a buffer gets the same count back with the text written.
// Strings count their terminator: "Test Layer" is 10 characters plus 1, giving 11, and "Pen 9"
// gives 6.
TEST(WintabLayerInfo, AnswersWithSizesAndTheTabletsValues) {
  TLayerCopy layer(kTabletFile);
  // Category 0 with index 0 must report at least the size of the largest record, the context.
  EXPECT_GE(layer.Info(0, 0, nullptr), sizeof(WT_LOGCONTEXTA));
  EXPECT_EQ(layer.Info(WT_WTI_INTERFACE, WT_IFC_WINTABID, nullptr), std::strlen("Test Layer") + 1);
  char text[64] = {};
  EXPECT_EQ(layer.Info(WT_WTI_INTERFACE, WT_IFC_WINTABID, text), 11u);
  EXPECT_STREQ(text, "Test Layer");
  EXPECT_EQ(layer.Info(WT_WTI_DEVICES, WT_DVC_NAME, text), 6u);
  EXPECT_STREQ(text, "Pen 9");
  WT_UINT rate = 0;
  EXPECT_EQ(layer.Info(WT_WTI_STATUS, WT_STA_PKTRATE, &rate), 4u);
  EXPECT_EQ(rate, 100u);
  WT_LOGCONTEXTA c{};
  EXPECT_EQ(layer.Info(WT_WTI_DEFCONTEXT, 0, nullptr), sizeof c);
  EXPECT_EQ(layer.Info(WT_WTI_DEFCONTEXT, 0, &c), sizeof c);
  // The default context's input and output areas both come from the axes: x origin 100 with extent
  // 1100 − 100 = 1000, and y origin 50 with extent 500.
  EXPECT_EQ(c.lcInOrgX, 100);
  EXPECT_EQ(c.lcInExtX, 1000);
  EXPECT_EQ(c.lcInOrgY, 50);
  EXPECT_EQ(c.lcInExtY, 500);
  EXPECT_EQ(c.lcOutOrgX, 100);
  EXPECT_EQ(c.lcOutExtX, 1000);
  EXPECT_EQ(c.lcOutOrgY, 50);
  EXPECT_EQ(c.lcOutExtY, 500);
  struct AxisCase {
    WT_UINT index;
    WT_AXIS want;
  } axes[] = {{WT_DVC_X, {100, 1100, 1, 1000u << 16}},
              {WT_DVC_Y, {50, 550, 1, 1000u << 16}},
              {WT_DVC_NPRESSURE, {0, 1023, 0, 0}}};
  for (const AxisCase& a : axes) {
    WT_AXIS got{};
    EXPECT_EQ(layer.Info(WT_WTI_DEVICES, a.index, &got), sizeof got) << a.index;
    EXPECT_EQ(got.axMin, a.want.axMin) << a.index;
    EXPECT_EQ(got.axMax, a.want.axMax) << a.index;
    EXPECT_EQ(got.axUnits, a.want.axUnits) << a.index;
    EXPECT_EQ(got.axResolution, a.want.axResolution) << a.index;
  }
  // What the layer does not answer: 0 and the buffer untouched.
  const WT_UINT unanswered[][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {100, 0}, {100, 14}, {200, 0},
                                   {400, 0}, {0xFFFFFFFF, 0xFFFFFFFF}};
  // Only the first byte is compared against the 0x5A fill, so this checks that nothing was written
  // at the start of the buffer.
  for (const auto& q : unanswered) {
    uint8_t buffer[256];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(layer.Info(q[0], q[1], buffer), 0u) << q[0] << "/" << q[1];
    EXPECT_EQ(buffer[0], 0x5A);
  }
}

// Setting pressure to "0 0" removes the pressure axis. Setting present to 0 makes every query,
// even category 0, answer 0, and Open fails without posting any message to the sink.
TEST(WintabLayerInfo, NoPressureAxisAndAbsentTablet) {
  TLayerCopy layer(kTabletFile);
  ASSERT_EQ(layer.Set("pressure", "0 0"), 1);
  EXPECT_EQ(layer.Info(WT_WTI_DEVICES, WT_DVC_NPRESSURE, nullptr), 0u);
  ASSERT_EQ(layer.Set("present", "0"), 1);
  EXPECT_EQ(layer.Info(0, 0, nullptr), 0u);
  EXPECT_EQ(layer.Info(WT_WTI_INTERFACE, WT_IFC_WINTABID, nullptr), 0u);
  WT_LOGCONTEXTA c{};
  c.lcInExtX = c.lcInExtY = 100;
  TRecordingSink sink;
  EXPECT_EQ(layer.Open(sink.Sink(), &c, 1), 0);
  EXPECT_EQ(sink.Count(), 0u);
}

TEST(WintabLayerInfo, ABrokenTabletFileNamedByTheVariableMeansNoTablet) {
  TLayerCopy broken("[tablet]\nx = 9\n", BuiltLayer(), true);
  EXPECT_EQ(broken.Info(0, 0, nullptr), 0u);
  EXPECT_NE(broken.LastErrorText().find("line 2"), std::string::npos) << broken.LastErrorText();
  TLayerCopy good(kTabletFile, BuiltLayer(), true);
  EXPECT_GT(good.Info(0, 0, nullptr), 0u);
  // A later Load of an unreadable file returns 0 and sets the error text, but the tablet already
  // loaded stays answered.
  EXPECT_EQ(good.Load("/nonexistent/tablet.ini"), 0);
  EXPECT_NE(good.LastErrorText().find("cannot read"), std::string::npos);
  EXPECT_GT(good.Info(0, 0, nullptr), 0u) << "a refused file keeps the tablet before it";
}

// Expected packets from the script, the tablet's axes (x 100..1100, y
// 50..550, pressure 0..1023) and the interface's rules: normal units scale
// onto the axes, y grows upward, the context's output starts at 0.
TEST(WintabLayerPackets, EachEnabledOpenPlaysTheScriptAsPackets) {
  TLayerCopy layer(kTabletFile);
  ASSERT_EQ(layer.Play(kTickScript), 1);
  TRecordingSink sink;
  WT_LOGCONTEXTA c = layer.CaptureContext();
  // Opening enabled starts the play. playsDone reaching 1 means the whole script has been posted.
  const WT_HCTX h = layer.Open(sink.Sink(), &c, 1);
  ASSERT_NE(h, 0);
  ASSERT_TRUE(layer.WaitFor([&] { return layer.Counters().playsDone == 1; }));
  const auto messages = sink.Messages();
  std::vector<uint32_t> kinds;
  // Message kinds are offsets from WT_DEFBASE: 1 open, 5 proximity, 7 cursor change and 0 packet.
  for (const auto& m : messages) kinds.push_back(m.message - WT_DEFBASE);
  // open, proximity in, cursor change, 4 packets, proximity out
  EXPECT_EQ(kinds, (std::vector<uint32_t>{1, 5, 7, 0, 0, 0, 0, 5}));
  EXPECT_EQ(messages[0].wParam, WT_WPARAM(h));
  // Both halves of the proximity lParam are 1 when the pen comes in, and the leaving message has
  // lParam 0.
  EXPECT_EQ(messages[1].lParam, 0x00010001);
  EXPECT_EQ(messages[7].lParam, 0);
  struct Want {
    int32_t x, y;
    uint32_t pressure, buttons;
  } want[] = {
      {0, 550 - 50, 1023, 1},  // (0, 0): y 50 on the device
      {500, 0, 511, 1},        // (5000, 10000): y 550
      {500, 0, 511, 1},        // unchanged at 20 ms
      {200, 400, 0, 0},        // hover at (2000, 2000): y 150
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& m = messages[3 + i];
    EXPECT_EQ(m.wParam, i + 1) << "serial numbers count from 1";
    EXPECT_EQ(m.lParam, h);
    TDriverPacket p{};
    // Packet takes a packet by serial number, which for this test equals the message's wParam.
    ASSERT_EQ(layer.Packet(h, WT_UINT(m.wParam), &p), 1) << i;
    EXPECT_EQ(p.cursor, 1u);
    EXPECT_EQ(p.x, want[i].x) << i;
    EXPECT_EQ(p.y, want[i].y) << i;
    EXPECT_EQ(p.pressure, want[i].pressure) << i;
    EXPECT_EQ(p.buttons, want[i].buttons) << i;
  }
  EXPECT_EQ(layer.Packet(h, 1, nullptr), 0) << "taken packets are gone";
  WT_LOGCONTEXTA got{};
  EXPECT_EQ(layer.Get(h, &got), 1);
  EXPECT_EQ(got.lcPktData, 0x15E0u);
  EXPECT_EQ(layer.Close(h), 1);
}

// A negative output extent flips y and the output origin shifts x, so device x 100 becomes 7.
// CaptureContext(0) opens without CXO_MESSAGES, so no message may be a packet message.
TEST(WintabLayerPackets, ANegativeOutputExtentTurnsTheAxisAndOptionsChooseTheMessages) {
  TLayerCopy layer(kTabletFile);
  ASSERT_EQ(layer.Play("pen down\nmove 0 0 500 0\n"), 1);
  TRecordingSink sink;
  WT_LOGCONTEXTA c = layer.CaptureContext(0);  // no packet messages
  c.lcOutExtY = -c.lcInExtY;
  c.lcOutOrgX = 7;
  const WT_HCTX h = layer.Open(sink.Sink(), &c, 1);
  ASSERT_TRUE(layer.WaitFor([&] { return layer.Counters().playsDone == 1; }));
  for (const auto& m : sink.Messages()) EXPECT_NE(m.message, WT_DEFBASE) << "packet posted without CXO_MESSAGES";
  TDriverPacket p{};
  // The script makes a single packet, so one is returned although 8 are asked for.
  ASSERT_EQ(layer.PacketsGet(h, 8, &p), 1);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 0) << "device y 50 is native 550, the top, turned to 0";
  EXPECT_EQ(layer.Close(h), 1);
}

// With speed 0 the play waits for room, so a queue of 4 must receive all 20 packets with no
// overflow.
TEST(WintabLayerQueue, FullQueueHoldsThePlayBackWithoutLoss) {
  TLayerCopy layer(kTabletFile);
  // 20 packets at 100 a second.
  ASSERT_EQ(layer.Play("pen down\nmove 0 0 500 0\nmove 10000 10000 500 190\n"), 1);
  WT_LOGCONTEXTA c = layer.CaptureContext(0);
  c.lcPktData |= WT_PK_SERIAL_NUMBER;
  const WT_HCTX h = layer.Open(nullptr, &c, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(layer.QueueSizeGet(h), WT_DEFAULT_QUEUE_SIZE);
  // Size 0 and one above WT_MAX_QUEUE_SIZE are refused and leave the size unchanged.
  EXPECT_EQ(layer.QueueSizeSet(h, 0), 0);
  EXPECT_EQ(layer.QueueSizeSet(h, WT_MAX_QUEUE_SIZE + 1), 0);
  ASSERT_EQ(layer.QueueSizeSet(h, 4), 1);
  EXPECT_EQ(layer.QueueSizeGet(h), 4);
  // Opened disabled with no sink, so the play begins only at Enable and no messages are needed.
  ASSERT_EQ(layer.Enable(h, 1), 1);
  ASSERT_TRUE(layer.WaitFor([&] { return layer.Counters().packets == 4; }));
  // Wait returns 0 while the play is still blocked on the full queue.
  EXPECT_EQ(layer.Wait(100), 0) << "the play waits for room";
  // Serial numbers 1..4 queued: taking 3 drops 1 and 2.
  struct TSerialPacket {
    uint32_t serial, cursor, buttons;
    int32_t x, y;
    uint32_t pressure;
    int32_t orientation[3];
  } p{};
  // With WT_PK_SERIAL_NUMBER added, the serial comes first: nine 4-byte values make 36 bytes.
  static_assert(sizeof p == 36);
  // Serial 999 is not queued, so the call fails and, as the following checks show, serial 3 is
  // still there.
  EXPECT_EQ(layer.Packet(h, 999, &p), 0);
  EXPECT_EQ(layer.Packet(h, 3, &p), 1);
  EXPECT_EQ(p.serial, 3u);
  EXPECT_EQ(layer.Packet(h, 1, &p), 0);
  EXPECT_EQ(layer.Packet(h, 2, &p), 0);
  std::vector<uint32_t> serials = {3};
  // The queue is drained in batches until serial 20 arrives. The size check stops the loop if more
  // than 18 serials (3 to 20) ever arrive.
  while (serials.back() != 20) {
    TSerialPacket batch[4];
    const int32_t n = layer.PacketsGet(h, 4, batch);
    for (int32_t i = 0; i < n; ++i) serials.push_back(batch[i].serial);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LE(serials.size(), 18u);
  }
  EXPECT_EQ(serials.size(), 18u);
  for (std::size_t i = 1; i < serials.size(); ++i) EXPECT_EQ(serials[i], i + 3) << "nothing lost while held back";
  // Once everything is drained, the play finishes within the wait.
  EXPECT_EQ(layer.Wait(2000), 1);
  EXPECT_EQ(layer.Counters().overflows, 0u);
  EXPECT_EQ(layer.Close(h), 1);
}

// At speed 1000 the play is paced and does not wait for room. A queue of 2 keeps the first 2 of
// the 20 packets and counts the other 18 as overflows.
TEST(WintabLayerQueue, APacedPlayCountsWhatAFullQueueLoses) {
  TLayerCopy layer(kTabletFile);
  ASSERT_EQ(layer.Set("speed", "1000"), 1);
  ASSERT_EQ(layer.Play("pen down\nmove 0 0 500 0\nmove 10000 10000 500 190\n"), 1);
  WT_LOGCONTEXTA c = layer.CaptureContext(0);
  const WT_HCTX h = layer.Open(nullptr, &c, 0);
  ASSERT_EQ(layer.QueueSizeSet(h, 2), 1);
  ASSERT_EQ(layer.Enable(h, 1), 1);
  ASSERT_TRUE(layer.WaitFor([&] { return layer.Counters().playsDone == 1; }));
  EXPECT_EQ(layer.Counters().packets, 2u);
  EXPECT_EQ(layer.Counters().overflows, 18u);
  // A null buffer removes up to 100 packets without copying and returns how many were dropped,
  // here 2, so the second call finds none.
  EXPECT_EQ(layer.PacketsGet(h, 100, nullptr), 2) << "a null buffer flushes";
  EXPECT_EQ(layer.PacketsGet(h, 100, nullptr), 0);
  EXPECT_EQ(layer.Close(h), 1);
}

TEST(WintabLayerContexts, BadHandlesAndBadContextsFail) {
  TLayerCopy layer(kTabletFile);
  // None of these was returned by Open, so every call that takes a handle must fail.
  const WT_HCTX bogus[] = {0, 1, -1, 0x0FFF, 0x7FFFFFFF};
  for (WT_HCTX h : bogus) {
    WT_LOGCONTEXTA c{};
    uint8_t buffer[64];
    EXPECT_EQ(layer.Get(h, &c), 0) << h;
    EXPECT_EQ(layer.Close(h), 0) << h;
    EXPECT_EQ(layer.Enable(h, 1), 0) << h;
    EXPECT_EQ(layer.Packet(h, 1, buffer), 0) << h;
    EXPECT_EQ(layer.PacketsGet(h, 4, buffer), 0) << h;
    EXPECT_EQ(layer.QueueSizeGet(h), 0) << h;
    EXPECT_EQ(layer.QueueSizeSet(h, 8), 0) << h;
  }
  TRecordingSink sink;
  WT_LOGCONTEXTA good = layer.CaptureContext();
  // Each refused Open posts nothing, which the sink count after them checks: no context, an input
  // extent of 0, a packet bit outside the known fields, relative-mode fields, and a sink whose
  // Size is smaller than WTSINK.
  EXPECT_EQ(layer.Open(sink.Sink(), nullptr, 1), 0);
  WT_LOGCONTEXTA c = good;
  c.lcInExtX = 0;
  EXPECT_EQ(layer.Open(sink.Sink(), &c, 1), 0) << "an empty input area";
  c = good;
  c.lcPktData = 0x10000;
  EXPECT_EQ(layer.Open(sink.Sink(), &c, 1), 0) << "an unknown packet field";
  c = good;
  c.lcPktMode = WT_PK_X;
  EXPECT_EQ(layer.Open(sink.Sink(), &c, 1), 0) << "relative fields";
  WTSINK shortSink{sizeof(uint32_t), nullptr, nullptr};
  EXPECT_EQ(layer.Open(&shortSink, &good, 1), 0);
  EXPECT_EQ(sink.Count(), 0u);
  // A closed handle stays bad; handles are not given again.
  const WT_HCTX h = layer.Open(sink.Sink(), &good, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(layer.Close(h), 1);
  EXPECT_EQ(layer.Close(h), 0);
  WT_LOGCONTEXTA after{};
  EXPECT_EQ(layer.Get(h, &after), 0);
  // The layer does not reuse a closed handle, so calls through a stale handle cannot reach a later
  // context.
  const WT_HCTX next = layer.Open(sink.Sink(), &good, 0);
  EXPECT_NE(next, h);
  EXPECT_EQ(layer.Close(next), 1);
}

// Once Close returns, the close message is the last one posted. 100 ms later the count is
// unchanged and the context counter is back to 0.
TEST(WintabLayerContexts, NothingIsPostedAfterCloseReturns) {
  TLayerCopy layer(kTabletFile);
  ASSERT_EQ(layer.Set("speed", "1"), 1);  // the sample signature in real time
  TRecordingSink sink;
  WT_LOGCONTEXTA c = layer.CaptureContext();
  const WT_HCTX h = layer.Open(sink.Sink(), &c, 1);
  ASSERT_TRUE(layer.WaitFor([&] { return sink.Count() > 10; }));
  ASSERT_EQ(layer.Close(h), 1);
  const auto atClose = sink.Messages();
  EXPECT_EQ(atClose.back().message, WT_DEFBASE + WT_CTXCLOSE_OFFSET);
  EXPECT_EQ(atClose.back().wParam, WT_WPARAM(h));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sink.Count(), atClose.size());
  EXPECT_EQ(layer.Counters().contexts, 0u);
}

// Disabling freezes the packet counter without finishing the play. Enabling again starts a second
// play, so plays is 2.
TEST(WintabLayerContexts, DisablingStopsThePlayAndEnablingPlaysAgain) {
  TLayerCopy layer(kTabletFile);
  ASSERT_EQ(layer.Set("speed", "1"), 1);
  TRecordingSink sink;
  WT_LOGCONTEXTA c = layer.CaptureContext();
  const WT_HCTX h = layer.Open(sink.Sink(), &c, 1);
  ASSERT_TRUE(layer.WaitFor([&] { return layer.Counters().packets > 3; }));
  ASSERT_EQ(layer.Enable(h, 0), 1);
  const uint32_t packets = layer.Counters().packets;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(layer.Counters().packets, packets);
  EXPECT_EQ(layer.Counters().playsDone, 0u);
  ASSERT_EQ(layer.Set("speed", "0"), 1);  // later opens; this context keeps its tablet
  ASSERT_EQ(layer.Enable(h, 1), 1);
  EXPECT_EQ(layer.Counters().plays, 2u);
  EXPECT_EQ(layer.Close(h), 1);
}

// The layer is held in an optional so reset() unloads it while the handler is still inside Post.
// returned being true after reset shows that the unload waited for the handler.
TEST(WintabLayerContexts, AHostClosingFromItsPostHandlerNeitherHangsNorCrashes) {
  // The handler stays a while after its close returns and after the unload
  // has begun: the unload has to wait for the handler's thread to leave the layer.
  std::optional<TLayerCopy> layer(std::in_place, kTabletFile);
  struct TClosingSink {
    TLayerCopy* layer;
    std::atomic<int> closes{0};
    std::atomic<bool> unloading{false}, returned{false};
    static void Post(void* user, uint32_t message, WT_WPARAM, WT_LPARAM lParam) {
      auto* self = static_cast<TClosingSink*>(user);
      // Only the first packet message (offset 0 from WT_DEFBASE) closes the context. closes ending
      // at 1 means no further packet reached the handler after that close.
      if (message == WT_DEFBASE && self->closes.fetch_add(1) == 0) {
        self->layer->Close(lParam);
        pvpad::test::WaitUntil([&] { return self->unloading.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        self->returned = true;
      }
    }
  } closing{&*layer};
  WTSINK sink{sizeof(WTSINK), &TClosingSink::Post, &closing};
  WT_LOGCONTEXTA c = layer->CaptureContext();
  ASSERT_NE(layer->Open(&sink, &c, 1), 0);
  // The context counter reaching 0 shows that the close made inside the handler took effect before
  // the unload starts.
  ASSERT_TRUE(layer->WaitFor([&] { return layer->Counters().contexts == 0; }));
  closing.unloading = true;
  layer.reset();
  EXPECT_TRUE(closing.returned.load());
  EXPECT_EQ(closing.closes.load(), 1);
}

// Each unsupported export is looked up by name with its declared type and must return 0. The data
// calls must also set count to 0.
TEST(WintabLayerUnsupported, EveryOtherCallAnswersItsFailureValue) {
  TLayerCopy layer(kTabletFile);
  WT_LOGCONTEXTA c = layer.CaptureContext();
  const WT_HCTX h = layer.Open(nullptr, &c, 0);
  ASSERT_NE(h, 0);
  uint8_t data[256] = {};
  WT_UINT a = 1, b = 1;
  int32_t count = 5;
  struct Case {
    const char* name;
    std::function<intptr_t()> call;
  } cases[] = {
      {"WTSetA", [&] { return intptr_t(layer.Fn<decltype(&WTSetA)>("WTSetA")(h, &c)); }},
      {"WTOverlap", [&] { return intptr_t(layer.Fn<decltype(&WTOverlap)>("WTOverlap")(h, 1)); }},
      {"WTConfig", [&] { return intptr_t(layer.Fn<decltype(&WTConfig)>("WTConfig")(h, nullptr)); }},
      {"WTExtGet", [&] { return intptr_t(layer.Fn<decltype(&WTExtGet)>("WTExtGet")(h, 1, data)); }},
      {"WTExtSet", [&] { return intptr_t(layer.Fn<decltype(&WTExtSet)>("WTExtSet")(h, 1, data)); }},
      {"WTSave", [&] { return intptr_t(layer.Fn<decltype(&WTSave)>("WTSave")(h, data)); }},
      {"WTRestore", [&] { return intptr_t(layer.Fn<decltype(&WTRestore)>("WTRestore")(nullptr, data, 1)); }},
      {"WTPacketsPeek", [&] { return intptr_t(layer.Fn<decltype(&WTPacketsPeek)>("WTPacketsPeek")(h, 4, data)); }},
      {"WTDataGet", [&] { return intptr_t(layer.Fn<decltype(&WTDataGet)>("WTDataGet")(h, 1, 2, 4, data, &count)); }},
      {"WTDataPeek",
       [&] { return intptr_t(layer.Fn<decltype(&WTDataPeek)>("WTDataPeek")(h, 1, 2, 4, data, &count)); }},
      {"WTQueuePacketsEx",
       [&] { return intptr_t(layer.Fn<decltype(&WTQueuePacketsEx)>("WTQueuePacketsEx")(h, &a, &b)); }},
      {"WTMgrOpen", [&] { return intptr_t(layer.Fn<decltype(&WTMgrOpen)>("WTMgrOpen")(nullptr, 0x7FF0)); }},
      {"WTMgrClose", [&] { return intptr_t(layer.Fn<decltype(&WTMgrClose)>("WTMgrClose")(1)); }},
      {"WTMgrContextEnum",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrContextEnum)>("WTMgrContextEnum")(1, nullptr, 0)); }},
      {"WTMgrContextOwner",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrContextOwner)>("WTMgrContextOwner")(1, h)); }},
      {"WTMgrDefContext", [&] { return intptr_t(layer.Fn<decltype(&WTMgrDefContext)>("WTMgrDefContext")(1, 0)); }},
      {"WTMgrDeviceConfig",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrDeviceConfig)>("WTMgrDeviceConfig")(1, 0, nullptr)); }},
      {"WTMgrConfigReplaceExA",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrConfigReplaceExA)>("WTMgrConfigReplaceExA")(1, 1, "m", "p")); }},
      {"WTMgrConfigReplaceExW",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrConfigReplaceExW)>("WTMgrConfigReplaceExW")(1, 1, u"m", "p")); }},
      {"WTMgrPacketHookExA",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrPacketHookExA)>("WTMgrPacketHookExA")(1, 0, "m", "p")); }},
      {"WTMgrPacketHookExW",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrPacketHookExW)>("WTMgrPacketHookExW")(1, 0, u"m", "p")); }},
      {"WTMgrPacketUnhook", [&] { return intptr_t(layer.Fn<decltype(&WTMgrPacketUnhook)>("WTMgrPacketUnhook")(1)); }},
      {"WTMgrPacketHookNext",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrPacketHookNext)>("WTMgrPacketHookNext")(1, 0, 0, 0)); }},
      {"WTMgrExt", [&] { return intptr_t(layer.Fn<decltype(&WTMgrExt)>("WTMgrExt")(1, 0, data)); }},
      {"WTMgrCsrEnable", [&] { return intptr_t(layer.Fn<decltype(&WTMgrCsrEnable)>("WTMgrCsrEnable")(1, 0, 1)); }},
      {"WTMgrCsrButtonMap",
       [&] { return intptr_t(layer.Fn<decltype(&WTMgrCsrButtonMap)>("WTMgrCsrButtonMap")(1, 0, data, data)); }},
      {"WTMgrCsrPressureBtnMarksEx",
       [&] {
         return intptr_t(
             layer.Fn<decltype(&WTMgrCsrPressureBtnMarksEx)>("WTMgrCsrPressureBtnMarksEx")(1, 0, &a, &b));
       }},
      {"WTMgrCsrPressureResponse",
       [&] {
         return intptr_t(layer.Fn<decltype(&WTMgrCsrPressureResponse)>("WTMgrCsrPressureResponse")(1, 0, &a, &b));
       }},
      {"WTMgrCsrExt", [&] { return intptr_t(layer.Fn<decltype(&WTMgrCsrExt)>("WTMgrCsrExt")(1, 0, 0, data)); }},
  };
  for (const Case& k : cases) EXPECT_EQ(k.call(), 0) << k.name;
  EXPECT_EQ(count, 0) << "the data calls report no packets";
  WT_LOGCONTEXTA unchanged{};
  EXPECT_EQ(layer.Get(h, &unchanged), 1);
  // The context is compared byte for byte with the one opened, so WTSetA returning 0 must also
  // have left it unchanged.
  EXPECT_EQ(std::memcmp(&unchanged, &c, sizeof c), 0) << "WTSetA changed the context";
  EXPECT_EQ(layer.Close(h), 1);
}

// Runs nm over the library and keeps names from lines holding " T ", the defined code symbols. The
// name is the text after the last space. If nm cannot be started the set is empty, so the
// comparison fails rather than passing.
std::set<std::string> ExportedNames(const std::string& library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto space = s.rfind(' ');
    const std::string name = s.substr(space + 1);
    if (s.find(" T ") != std::string::npos) names.insert(name);
  }
  ::pclose(pipe);
  return names;
}

// The 38 interface names plus 6 control entries make 44. The build without WTMgrCsrExt must export
// every other name and nothing more.
TEST(WintabLayerExports, TheThirtyEightNamesAndTheControlEntriesOnly) {
  const std::set<std::string> want = {
      "WTInfoA", "WTOpenA", "WTGetA", "WTSetA", "WTClose", "WTPacketsGet", "WTPacket", "WTEnable", "WTOverlap",
      "WTConfig", "WTExtGet", "WTExtSet", "WTSave", "WTRestore", "WTPacketsPeek", "WTDataGet", "WTDataPeek",
      "WTQueuePacketsEx", "WTQueueSizeGet", "WTQueueSizeSet", "WTMgrOpen", "WTMgrClose", "WTMgrContextEnum",
      "WTMgrContextOwner", "WTMgrDefContext", "WTMgrDeviceConfig", "WTMgrConfigReplaceExA", "WTMgrConfigReplaceExW",
      "WTMgrPacketHookExA", "WTMgrPacketHookExW", "WTMgrPacketUnhook", "WTMgrPacketHookNext", "WTMgrExt",
      "WTMgrCsrEnable", "WTMgrCsrButtonMap", "WTMgrCsrPressureBtnMarksEx", "WTMgrCsrPressureResponse",
      "WTMgrCsrExt", "PvWintabVirtualLoad", "PvWintabVirtualPlay", "PvWintabVirtualSet", "PvWintabVirtualWait",
      "PvWintabVirtualCounters", "PvWintabVirtualLastError"};
  ASSERT_EQ(want.size(), 38u + 6u);
  EXPECT_EQ(ExportedNames(BuiltLayer()), want);
  std::set<std::string> lacking = want;
  lacking.erase("WTMgrCsrExt");
  EXPECT_EQ(ExportedNames(BuiltLayerWithoutCsrExt()), lacking);
}

}  // namespace
}  // namespace pvwintab::test
