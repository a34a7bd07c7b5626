// The capture parser on bytes built from the protocol.
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "PVPad.h"
#include "SerialTestSupport.h"
#include "capture/FrameFilter.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialProtocol.h"
#include "platform/Event.h"
#include "platform/testing/ManualClock.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

using test::ClockBlock;
using test::IdentityFrame;
using test::PenFrame;

const std::array<uint8_t, 5> kPid{0x12, 0x34, 0x56, 0x07, 0x7E};
const std::array<uint8_t, 5> kZero{};

struct Capture {
  DriverGlobals g;
  TSerialReceiveParser parser{g};
  platform::ManualClock clock;
  platform::ScopedClock useClock{clock};

  Capture() {
    g.BioDataLock = std::make_unique<std::mutex>();
    g.CanvasLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    g.globFrameFilter = std::make_shared<TFrameFilterTransparent>(TDeviceParams{});
    g.IDReceivedEvent = std::make_unique<platform::Event>();
    g.PIDReceivedEvent = std::make_unique<platform::Event>();
    g.OEMType = 255;
    parser.OnStartReadFoo();
    parser.OnStartRead2();
  }
  // An older-line answer long enough to end the type phase.
  void Type(const std::string& typeString) {
    std::string text = typeString + " * V1.00 ";
    while (text.size() < 60) text += '.';
    parser.Receive(text);
  }
  std::vector<TDataFrameEx> Frames() {
    std::scoped_lock hold(*g.BioDataLock);
    return g.globBioData->InputFrames;
  }
  std::string PadType() {
    std::scoped_lock hold(g.ValueLock);
    return g.PadTypeStr;
  }
};

// Six points fill the delay buffer; the sixth emits the second.
std::string Line(int line, int x0, int timer0, const std::array<uint8_t, 5>& pid, int points = 6) {
  std::string s;
  for (int i = 0; i < points; ++i) s += PenFrame(x0 + 10 * i, 3000 + i, 20 + i, timer0 + i, line, pid);
  return s;
}

TEST(SerialDecode, AxisAndPressureTable) {
  struct Row {
    uint8_t d1, d2, d3, d4, d5;
    bool pad255Before, ignore256;
    uint16_t x, y;
    uint8_t pressure;
    bool pad255After;
  };
  const Row rows[] = {
      {0x00, 0x10, 0x00, 0x00, 0x05, false, false, 4096, 2048, 0x05, false},
      {0x7F, 0x1F, 0x7F, 0x0F, 0x7F, false, false, 2049, 1, 0x7F, false},
      {0x01, 0x12, 0x00, 0x10, 0x10, false, false, 4096 - 257, 4096, 0x10, false},
      // 256 levels: the pressure byte shifts and bit 0x40 of d4 is the low bit.
      {0x00, 0x10, 0x00, 0x70, 0x40, false, false, 4096, 4096, 0x81, true},
      {0x00, 0x10, 0x00, 0x70, 0x40, false, true, 4096, 4096, 0x40, false},
      // Once a 256-level pad was seen, frames without the flag shift too.
      {0x00, 0x10, 0x00, 0x10, 0x40, true, false, 4096, 4096, 0x80, true},
  };
  for (const Row& r : rows) {
    const uint8_t frame[12] = {0x55, 0, 0x85, r.d1, r.d2, r.d3, r.d4, r.d5, 0, 0, 0, 0};
    bool pad255 = r.pad255Before;
    const auto s = serial::DecodePen(frame, pad255, !r.ignore256);
    EXPECT_EQ(s.X, r.x) << int(r.d1) << "/" << int(r.d2);
    EXPECT_EQ(s.Y, r.y) << int(r.d3) << "/" << int(r.d4);
    EXPECT_EQ(s.Pressure, r.pressure);
    EXPECT_EQ(pad255, r.pad255After);
  }
}

TEST(SerialDecode, TimerAndLine) {
  const uint8_t frame[12] = {0x55, 0, 0x85, 0, 0x10, 0, 0x10, 0, 0x05, 0x7F, 0x03, 0};
  bool pad255 = false;
  const auto s = serial::DecodePen(frame, pad255, true);
  EXPECT_EQ(s.Timer, 5u + 0x7Fu * 128u);
  EXPECT_EQ(s.Line, 3);
}

TEST(SerialDecode, ClockBlockBcd) {
  const std::string b = ClockBlock({1, 2, 3, 4, 5}, 59, 47, 23, 31, 12, 26);
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  EXPECT_TRUE(serial::IsClockBlock(p));
  const GMTStampType t = serial::BlockClock(p);
  EXPECT_EQ(t.seconds, 59);
  EXPECT_EQ(t.minutes, 47);
  EXPECT_EQ(t.hours, 23);
  EXPECT_EQ(t.days, 31);
  EXPECT_EQ(t.months, 12);
  EXPECT_EQ(t.years, 26);
}

TEST(SerialCapture, PointsLeaveTheDelayBufferFourPlacesLate) {
  Capture c;
  c.Type("oradRPadUSB");
  EXPECT_EQ(c.PadType(), "oradR Pad USB");
  // Seven points and one more byte: the last twelve bytes wait for the next chunk.
  c.parser.Receive(Line(1, 2100, 100, kZero, 7) + std::string(1, '\0'));
  const auto frames = c.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].x, 2110u);  // the second point
  EXPECT_EQ(frames[1].x, 2120u);  // the third
  EXPECT_EQ(frames[0].y, 3001u);
  EXPECT_EQ(frames[0].z, 21u);
  EXPECT_EQ(frames[0].LineNumber, 1u);
  // Time comes from the frame just received: 6th point is the first, 7th one unit later.
  EXPECT_EQ(frames[0].FrameNumber, 0u);
  EXPECT_EQ(frames[1].FrameNumber, 1u);
  EXPECT_EQ(frames[1].timeCode, 2u);  // Trunc(1 x 2.69)
}

TEST(SerialCapture, ShortLinesEmitNothingAndANewLineDropsTheHeldPoints) {
  Capture c;
  c.Type("oradRPadUSB");
  c.parser.Receive(Line(1, 2100, 100, kZero, 5) + Line(2, 2500, 200, kZero, 5) + std::string(1, '\0'));
  EXPECT_TRUE(c.Frames().empty());
}

TEST(SerialCapture, ACompleteFrameWaitsForOneMoreByte) {
  Capture c;
  c.Type("oradRPadUSB");
  c.parser.Receive(Line(1, 2100, 100, kZero, 5));
  c.parser.Receive(PenFrame(2200, 3000, 30, 106, 1, kZero));
  EXPECT_TRUE(c.Frames().empty());
  c.parser.Receive(std::string(1, '\0'));
  EXPECT_EQ(c.Frames().size(), 1u);
}

TEST(SerialCapture, TimerWrapDropsTheBaseBy16383) {
  Capture c;
  c.Type("oradRPadUSB");
  std::string s;
  const int timers[] = {16375, 16376, 16377, 16378, 16379, 16380, 5};
  for (int i = 0; i < 7; ++i) s += PenFrame(2100 + i, 3000, 20, timers[i], 1, kZero);
  c.parser.Receive(s + std::string(1, '\0'));
  const auto frames = c.Frames();
  ASSERT_EQ(frames.size(), 2u);
  // Base 16380 at the first point; after the wrap 5 - (16380 - 16383) = 8.
  EXPECT_EQ(frames[0].FrameNumber, 0u);
  EXPECT_EQ(frames[1].FrameNumber, 8u);
  EXPECT_EQ(frames[1].timeCode, 21u);  // Trunc(8 x 2.69)
}

TEST(SerialCapture, PauseBetweenLinesAddsToTheTimeCode) {
  Capture c;
  c.Type("oradRPadUSB");
  c.parser.Receive(Line(1, 2100, 100, kZero, 6) + std::string(1, '\0'));
  c.clock.Advance(500);
  c.parser.Receive(Line(2, 2400, 110, kZero, 6) + std::string(1, '\0'));
  const auto frames = c.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].LineNumber, 2u);
  EXPECT_EQ(frames[1].timeCode, uint32_t(int((115 - 105) * 2.69)) + 500u);
}

TEST(SerialCapture, IdentityFrameUnmasksPenFrames) {
  Capture c;
  c.Type("ZPadUSB");
  EXPECT_EQ(c.PadType(), "ZPad USB");
  EXPECT_TRUE(c.g.IDReceivedEvent->IsSet());
  // Before the identity is known the masked frames fail their checksum.
  c.parser.Receive(Line(1, 2100, 100, kPid, 7));
  EXPECT_TRUE(c.Frames().empty());
  c.parser.Receive(IdentityFrame(kPid) + Line(2, 2100, 200, kPid, 7) + std::string(1, '\0'));
  EXPECT_TRUE(c.g.PIDReceived);
  EXPECT_TRUE(c.g.PIDReceivedEvent->IsSet());
  {
    std::scoped_lock hold(c.g.ValueLock);
    EXPECT_EQ(c.g.globPID, kPid);
  }
  EXPECT_EQ(c.g.globBioData->PID, kPid);
  EXPECT_EQ(c.Frames().size(), 2u);
}

TEST(SerialCapture, TypePhaseTable) {
  struct Row {
    std::string text;
    std::string padType;  // after the answer
    bool pending;
    uint8_t oemType;
  };
  const Row rows[] = {
      // An older-line string with fewer than 50 characters: the name is set, collecting goes on.
      {"xx ZPadUSB * V2.01 ", "ZPad USB", true, 255},
      {std::string("ZPadBT pennavox ") + std::string(40, '.'), "ZPad BT", false, 1},
      {std::string("pennaoems oradRPadS ") + std::string(40, '.'), "oradR Pad S", false, 2},
      {std::string(101, '-'), "", false, 255},
  };
  for (const Row& r : rows) {
    Capture c;
    c.parser.Receive(r.text);
    EXPECT_EQ(c.PadType(), r.padType) << r.text;
    EXPECT_EQ(c.parser.TypePending(), r.pending) << r.text;
    EXPECT_EQ(c.g.OEMType.load(), r.oemType) << r.text;
  }
}

TEST(SerialCapture, BlockSetsIdentityAndClockByFamily) {
  struct Row {
    std::string presetType;  // PadTypeStr before the answer
    std::string answer;
    bool noClock;
    bool identityTaken;
    GMTStampType stamp;
  };
  const std::array<uint8_t, 5> blockId{0x21, 0x22, 0x23, 0x24, 0x25};
  const Row rows[] = {
      {"", "oradRPadUSB", false, false, {26, 12, 31, 23, 47, 59}},
      {"", "ZPadUSB", false, true, {0, 0, 0, 0, 0, 0}},  // a ZPad's clock reads zero
      {"KQ Pad USB", "", false, true, {26, 12, 31, 23, 47, 59}},
      {"", "oradRPadUSB", true, false, {9, 9, 9, 9, 9, 9}},  // no clock: stamp unchanged
  };
  for (const Row& r : rows) {
    Capture c;
    {
      std::scoped_lock hold(c.g.ValueLock);
      c.g.PadTypeStr = r.presetType;
    }
    c.g.globBioData->GMTStamp = {9, 9, 9, 9, 9, 9};
    if (r.answer.empty())
      c.parser.Receive(std::string(101, '-'));
    else
      c.Type(r.answer);
    c.parser.Receive(IdentityFrame(kPid) + ClockBlock(blockId, 59, 47, 23, 31, 12, 26, r.noClock) +
                     std::string(12, '\0'));
    const GMTStampType t = c.g.globBioData->GMTStamp;
    EXPECT_EQ(t.years, r.stamp.years) << r.presetType << r.answer;
    EXPECT_EQ(t.months, r.stamp.months);
    EXPECT_EQ(t.days, r.stamp.days);
    EXPECT_EQ(t.hours, r.stamp.hours);
    EXPECT_EQ(t.minutes, r.stamp.minutes);
    EXPECT_EQ(t.seconds, r.stamp.seconds);
    std::scoped_lock hold(c.g.ValueLock);
    EXPECT_EQ(c.g.globPID, r.identityTaken ? blockId : kPid) << r.presetType << r.answer;
  }
}

TEST(SerialCapture, OlderLinesTakeADifferingBlockIdentityAtMostTwice) {
  Capture c;
  c.Type("ZPadUSB");
  for (uint8_t k = 1; k <= 3; ++k)
    c.parser.Receive(IdentityFrame(kPid) + ClockBlock({k, k, k, k, k}, 0, 0, 0, 1, 1, 1) + std::string(12, '\0'));
  EXPECT_EQ(c.g.PIDChangeCount.load(), 2);
}

// A pad with zero identity: every pen frame that follows a header passes the
// block checksum. It is a frame, not a block: the stamp stays.
TEST(SerialCapture, PenFramesOfAZeroIdentityPadDoNotPassAsClockBlocks) {
  Capture c;
  c.Type("oradRPadUSB");
  c.g.globBioData->GMTStamp = {9, 9, 9, 9, 9, 9};
  c.parser.Receive(Line(1, 2100, 100, kZero, 8) + std::string(1, '\0'));
  EXPECT_EQ(c.g.globBioData->GMTStamp.years, 9);
  EXPECT_EQ(c.g.globBioData->GMTStamp.seconds, 9);
  EXPECT_EQ(c.Frames().size(), 3u);
}

TEST(SerialCapture, ChunkingDoesNotChangeTheFrames) {
  std::string stream = "ZPadUSB pennavox * V2.00 " + std::string(40, '.');
  stream += IdentityFrame(kPid) + ClockBlock(kPid, 1, 2, 3, 4, 5, 6);
  for (int line = 1; line <= 4; ++line) stream += Line(line, 2100 + line * 100, line * 50, kPid, 9);
  stream += std::string(13, '\0');

  auto run = [&](const std::vector<size_t>& cuts) {
    Capture c;
    size_t at = 0;
    for (size_t cut : cuts) {
      c.parser.Receive(std::string_view(stream).substr(at, cut - at));
      at = cut;
    }
    c.parser.Receive(std::string_view(stream).substr(at));
    return std::make_pair(c.Frames(), c.PadType());
  };
  const auto whole = run({});
  ASSERT_EQ(whole.first.size(), 4u * 4u);
  EXPECT_EQ(whole.second, "ZPad USB");
  std::vector<size_t> bytes;
  for (size_t i = 1; i < stream.size(); ++i) bytes.push_back(i);
  EXPECT_EQ(run(bytes), whole);
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<size_t> cuts;
    for (size_t at = 0;;) {
      at += 1 + rng() % 40;
      if (at >= stream.size()) break;
      cuts.push_back(at);
    }
    EXPECT_EQ(run(cuts), whole) << "round " << round;
  }
}

TEST(SerialCapture, EchoOnThePadDisplayWithinALine) {
  Capture c;
  c.Type("oradRPadUSB");
  std::vector<std::array<int, 4>> lines;
  c.parser.EchoLineOut = [&](int x1, int y1, int x2, int y2) { lines.push_back({x1, y1, x2, y2}); };
  std::string s;
  for (int i = 0; i < 8; ++i) s += PenFrame(2000 + 20 * i, 2000 + 20 * i, 30, 100 + i, 1, kZero);
  c.parser.Receive(s + std::string(1, '\0'));
  // Emitted points 2..4 (x 2020, 2040, 2060): echo starts at the first, draws to the next two.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::array<int, 4>{int((2020 - 670) / 8.5), int((2020 - 1090) / 8.3), int((2040 - 670) / 8.5),
                                          int((2040 - 1090) / 8.3)}));
  c.g.DriverOptions = c.g.DriverOptions | kOptionNoDisplayEcho;
  lines.clear();
  c.parser.Receive(s.substr(0, 12 * 3));
  EXPECT_TRUE(lines.empty());
}

TEST(SerialCapture, LiveInkOnTheRegisteredCanvas) {
  Capture c;
  std::vector<uint8_t> pixels(64 * 64 * 3, 0xFF);
  auto canvas = std::make_shared<PVCanvas>();
  struct HostLock {
    int depth = 0, locks = 0;
    bool nested = false;
  } host;
  *canvas = PVCanvas{sizeof(PVCanvas), 64, 64, 64 * 3, 24, pixels.data(),
                     [](void* u) {
                       auto* h = static_cast<HostLock*>(u);
                       h->nested |= h->depth++ > 0;
                       ++h->locks;
                     },
                     [](void* u) { --static_cast<HostLock*>(u)->depth; }, nullptr, &host};
  int changed = 0;
  c.parser.OnCanvasChanged = [&] { ++changed; };
  c.g.globBioData->SetInputDevice(dkPennavox, 1);
  c.g.globBioData->Fit(TRect{0, 0, 63, 63}, 0);
  c.g.globCanvas = canvas;
  c.Type("oradRPadUSB");
  std::string s;
  for (int i = 0; i < 12; ++i) s += PenFrame(2200 + 60 * i, 2200 + 40 * i, 100, 100 + i, 1, kZero);
  c.parser.Receive(s + std::string(1, '\0'));
  ASSERT_GT(c.Frames().size(), 2u);
  size_t inked = 0;
  for (uint8_t v : pixels) inked += v != 0xFF;
  EXPECT_GT(inked, 0u);
  EXPECT_GT(changed, 0);
  // The host's lock is taken around the drawing and always given back.
  EXPECT_GT(host.locks, 0);
  EXPECT_EQ(host.depth, 0);
  EXPECT_FALSE(host.nested);
  // After unregistering nothing more is drawn.
  {
    std::scoped_lock hold(*c.g.CanvasLock);
    c.g.globCanvas.reset();
  }
  const auto before = pixels;
  c.parser.Receive(s + std::string(1, '\0'));
  EXPECT_EQ(pixels, before);
}

}  // namespace
}  // namespace pvpad
