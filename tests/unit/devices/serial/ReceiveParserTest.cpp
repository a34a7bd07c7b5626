// The capture parser on bytes built from the protocol.
#include <gtest/gtest.h>

#include <mutex>
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "PVPad.h"
#include "SerialTestSupport.h"
#include "base/FileLogCore.h"
#include "base/PvPadFileLog.h"
#include "LogTestSupport.h"
#include "capture/FrameFilter.h"
#include "capture/InkStroke.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialProtocol.h"
#include "capture/CaptureShared.h"
#include "devices/serial/Wrapper.h"
#include "model/ParamStrParser.h"
#include "platform/Event.h"
#include "platform/testing/ManualClock.h"
#include "record/BioData.h"
#include "script/StrokeScript.h"
#include "serial/VirtualSerialPad.h"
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

// Each clock byte read through its digit masks: bits outside them (set here
// on every byte that has any) do not change the time.
TEST(SerialDecode, ClockBlockBcd) {
  struct Case {
    std::array<uint8_t, 6> bytes;  // s, min, h, day, month, year
    GMTStampType stamp;            // years, months, days, hours, minutes, seconds
  };
  const Case cases[] = {
      {{0x59, 0x47, 0x23, 0x31, 0x12, 0x26}, {26, 12, 31, 23, 47, 59}},
      {{0x80 | 0x59, 0x80 | 0x47, 0xC0 | 0x23, 0xC0 | 0x31, 0xE0 | 0x12, 0x26}, {26, 12, 31, 23, 47, 59}},
      {{0x80, 0x80, 0xC0, 0xC1, 0xE1, 0x00}, {0, 1, 1, 0, 0, 0}},
      {{0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0x99}, {99, 19, 39, 39, 79, 79}},  // masks only, no range check
  };
  for (const Case& k : cases) {
    const std::string b = test::BlockBytes({1, 2, 3, 4, 5}, k.bytes);
    const auto* p = reinterpret_cast<const uint8_t*>(b.data());
    EXPECT_TRUE(serial::IsClockBlock(p));
    const GMTStampType t = serial::BlockClock(p);
    EXPECT_EQ(t, k.stamp) << int(k.bytes[0]);
  }
}

// The block rule on twelve bytes that begin like a frame header (55 00 and a
// header flag): a genuine block whose identity starts so, or a pen frame.
TEST(SerialDecode, HeaderLookAlikeBlocks) {
  const std::array<uint8_t, 5> lookAlike{0x55, 0x00, 0x85, 0x31, 0x42};
  const std::array<uint8_t, 6> clock{0x30, 0x20, 0x10, 0x16, 0x12, 0x26};
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t flagBefore;  // of the frame the block follows; 0: none
    bool block;
  };
  std::string badChecksum = test::BlockBytes(lookAlike, clock);
  badChecksum[11] = char(badChecksum[11] ^ 1);
  const Case cases[] = {
      {"an identity that is no header, after a pen frame", test::BlockBytes({0x55, 0x00, 0x05, 1, 2}, clock), 0x85,
       true},
      {"a look-alike after the firmware frame", test::BlockBytes(lookAlike, clock), 0xCC, true},
      {"a look-alike after an identity frame", test::BlockBytes(lookAlike, clock), 0xEF, true},
      {"stray bits outside the digits", test::BlockBytes(lookAlike, {0xB0, 0xA0, 0xD0, 0xD6, 0xF2, 0x26}), 0xCC, true},
      {"no clock", test::BlockBytes(lookAlike, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}), 0xCC, true},
      {"a bad checksum", badChecksum, 0xCC, false},
      // After a pen frame or no frame at all: the next pen frame, not a block.
      {"a look-alike after a pen frame", test::BlockBytes(lookAlike, clock), 0x85, false},
      {"a look-alike after no frame", test::BlockBytes(lookAlike, clock), 0, false},
      // Firmware and identity frames stay frames, whatever their data bytes.
      {"a firmware flag", test::BlockBytes({0x55, 0x00, 0xCC, 0x31, 0x42}, clock), 0xCC, false},
      {"an identity flag", test::BlockBytes({0x55, 0x00, 0xC7, 0x31, 0x42}, clock), 0xCC, false},
      // Clock bytes that are no clock.
      {"seconds 60", test::BlockBytes(lookAlike, {0x60, 0x20, 0x10, 0x16, 0x12, 0x26}), 0xCC, false},
      {"a ones digit above 9", test::BlockBytes(lookAlike, {0x30, 0x2A, 0x10, 0x16, 0x12, 0x26}), 0xCC, false},
      {"hour 24", test::BlockBytes(lookAlike, {0x30, 0x20, 0x24, 0x16, 0x12, 0x26}), 0xCC, false},
      {"day 32", test::BlockBytes(lookAlike, {0x30, 0x20, 0x10, 0x32, 0x12, 0x26}), 0xCC, false},
      {"month 13", test::BlockBytes(lookAlike, {0x30, 0x20, 0x10, 0x16, 0x13, 0x26}), 0xCC, false},
      {"year A0", test::BlockBytes(lookAlike, {0x30, 0x20, 0x10, 0x16, 0x12, 0xA0}), 0xCC, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(serial::IsClockBlock(reinterpret_cast<const uint8_t*>(k.bytes.data()), k.flagBefore), k.block)
        << k.what;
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

TEST(SerialCapture, ACompleteFrameIsDecodedAtOnceAndAPartOneWaits) {
  Capture c;
  c.Type("oradRPadUSB");
  c.parser.Receive(Line(1, 2100, 100, kZero, 5));
  const std::string sixth = PenFrame(2200, 3000, 30, 106, 1, kZero);
  c.parser.Receive(sixth.substr(0, 11));
  EXPECT_TRUE(c.Frames().empty());
  EXPECT_EQ(c.parser.KeptText().size(), 11u);
  c.parser.Receive(sixth.substr(11));
  EXPECT_EQ(c.Frames().size(), 1u) << "the sixth point's last byte releases the second";
}

// The pad's timer is 14 bits (d6 + d7 x 128): after 16383 comes 0, one turn
// is 16384 units, and a frame number never repeats or steps back over a wrap.
TEST(SerialCapture, TimerWrapsAfter16383WithoutRepeatingAFrameNumber) {
  struct Case {
    std::vector<int> timers;             // of the frames sent, one line
    std::vector<uint32_t> frameNumbers;  // of the frames emitted (from the sixth sent on)
  };
  const Case cases[] = {
      // A unit a frame across the wrap: the numbers go on one by one.
      {{16378, 16379, 16380, 16381, 16382, 16383, 0, 1, 2}, {0, 1, 2, 3}},
      // 16380 then 5: nine units later (4 to the wrap, 5 after it).
      {{16375, 16376, 16377, 16378, 16379, 16380, 5}, {0, 9}},
      // Two wraps in one line.
      {{16382, 16383, 0, 1, 2, 16383, 0, 16383, 0}, {0, 1, 16384, 16385}},
  };
  for (const Case& k : cases) {
    Capture c;
    c.Type("oradRPadUSB");
    std::string s;
    for (size_t i = 0; i < k.timers.size(); ++i) s += PenFrame(2100 + int(i), 3000, 20, k.timers[i], 1, kZero);
    c.parser.Receive(s + std::string(1, '\0'));
    std::vector<uint32_t> numbers;
    for (const TDataFrameEx& f : c.Frames()) numbers.push_back(f.FrameNumber);
    EXPECT_EQ(numbers, k.frameNumbers) << k.timers[5];
  }
  // The time code follows the frame number: Trunc(9 x 2.69).
  Capture c;
  c.Type("oradRPadUSB");
  std::string s;
  for (int t : {16375, 16376, 16377, 16378, 16379, 16380, 5}) s += PenFrame(2100, 3000, 20, t, 1, kZero);
  c.parser.Receive(s + std::string(1, '\0'));
  ASSERT_EQ(c.Frames().size(), 2u);
  EXPECT_EQ(c.Frames()[1].timeCode, 24u);
}

// The virtual pad and the driver agree on the wrap: a stroke played across it
// (samples 3 ms apart, the timer one or two units a sample) comes out with
// frame numbers that only ever grow.
TEST(SerialCapture, VirtualPadStrokeAcrossTheTimerWrap) {
  std::string text = "sleep 44041\npen down\n";
  for (int i = 0; i < 30; ++i) text += "move " + std::to_string(3000 + 50 * i) + " 5000 500 3\n";
  text += "pen up\n";
  const auto script = virt::ParseStrokeScript(text);
  ASSERT_TRUE(script.Ok()) << script.Error->Text();
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType("oradr-usb");
  virt::VirtualSerialPad pad(options);
  const std::vector<uint8_t> answer = pad.AnswerBytes(), pen = pad.ScriptBytes(script.Script);
  Capture c;
  c.parser.Receive(std::string(answer.begin(), answer.end()));
  c.parser.Receive(std::string(pen.begin(), pen.end()) + std::string(12, '\0'));
  const auto frames = c.Frames();
  ASSERT_GE(frames.size(), 20u);
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_GT(frames[i].FrameNumber, frames[i - 1].FrameNumber) << "frame " << i;
  // The stroke did cross the wrap: samples at 44044 ms + 3 ms each, the tenth
  // (44071 ms) at 16383 and the eleventh at 0.
  EXPECT_GT(frames.back().FrameNumber - frames.front().FrameNumber, 20u);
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

// The receive thread's type answer updates the settings parser's device
// version while the host's setPadSettings rewrites the same parser: both go
// through PSPLock (the thread sanitizer build reports any access that does not).
TEST(SerialCapture, TypeAnswerAndSetPadSettingsShareTheSettingsParser) {
  Capture c;
  c.g.globPSP = std::make_unique<TParamStrParser>();
  const std::string settings = "001002003004005003Signature pad v2 lcd";  // version 2
  const std::string answer = "ZPadUSB pennavox * V3.10 " + std::string(40, '.');
  std::atomic<bool> go{false};
  std::thread host([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 500; ++i) {
      // setPadSettings' part: cleared and parsed again under the lock.
      WithPSP(c.g, [&](TParamStrParser& psp) {
        psp.Clear();
        psp.Parse(settings);
      });
      const int32_t version = WithPSP(c.g, [](const TParamStrParser& psp) { return psp.Params.DeviceVersion; });
      EXPECT_TRUE(version == 2 || version == 3) << version;
    }
  });
  go = true;
  for (int i = 0; i < 500; ++i) {
    c.parser.OnStartReadFoo();
    c.parser.OnStartRead2();
    c.parser.Receive(answer);
  }
  host.join();
  // A last answer after the last setPadSettings: the pad's version stands.
  c.parser.OnStartReadFoo();
  c.parser.OnStartRead2();
  c.parser.Receive(answer);
  EXPECT_EQ(WithPSP(c.g, [](const TParamStrParser& psp) { return psp.Params.DeviceVersion; }), 3);
}

// Whatever the capture parser's sinks throw, std::exception or not, is logged
// on the receive thread and ends only that chunk.
// A display echo that fails is logged and costs that echo only: every frame
// of the chunk is still recorded, as with a working display.
TEST(SerialCapture, AFailingDisplayEchoLosesNoFrame) {
  std::string pen;
  for (int i = 0; i < 10; ++i) pen += PenFrame(2000 + 20 * i, 2000 + 20 * i, 30, 100 + i, 1, kZero);
  pen += std::string(1, '\0');
  auto run = [&](bool failing, test::RecordingLog& log) {
    GetPadFileLog();  // made first: it registers itself
    TFileLogBase* const driverLog = RegisteredFileLog();
    SetRegisteredFileLog(&log);
    size_t frames = 0;
    int echoes = 0;
    {
      Capture c;
      TCaptureShared shared(c.g);
      TWrapper wrapper(c.g, shared);
      c.g.SerialInputEnabled = true;
      TSerialReceiveParser& parser = wrapper.ReceiveParser();
      parser.OnStartReadFoo();
      parser.OnStartRead2();
      parser.EchoLineOut = [&](int, int, int, int) {
        ++echoes;
        if (!failing) return;
        if (echoes == 1) throw 42;
        throw std::runtime_error("display gone");
      };
      wrapper.VaComm1RxChar("oradRPadUSB * V1.00 " + std::string(40, '.'));
      EXPECT_NO_THROW(wrapper.VaComm1RxChar(pen));
      frames = c.Frames().size();
    }
    SetRegisteredFileLog(driverLog);
    return std::pair(frames, echoes);
  };
  test::RecordingLog quiet, failing;
  const auto [framesOk, echoesOk] = run(false, quiet);
  const auto [framesFailing, echoesFailing] = run(true, failing);
  ASSERT_GT(framesOk, 0u);
  EXPECT_EQ(framesFailing, framesOk);
  EXPECT_EQ(echoesFailing, echoesOk) << "every later echo is still tried";
  auto has = [&](const std::string& line) {
    return std::find(failing.lines.begin(), failing.lines.end(), line) != failing.lines.end();
  };
  EXPECT_TRUE(has("TSerialReceiveParser.Echo: display write failed: unknown exception"));
  EXPECT_TRUE(has("TSerialReceiveParser.Echo: display write failed: display gone"));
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
// block checksum. It is a frame, not a block: the stamp stays, also for frames
// whose bytes read as a valid clock (y bytes 10 12, pressure 0x20, timer bytes
// 05 02, line 1: 10 s, 12 min, 20 h, day 5, month 2, year 1).
TEST(SerialCapture, PenFramesOfAZeroIdentityPadDoNotPassAsClockBlocks) {
  const int clockLikeY = 4096 - (0x10 + 0x02 * 128);  // d3 0x10, d4 0x12
  for (int y : {3000, clockLikeY}) {
    Capture c;
    c.Type("oradRPadUSB");
    c.g.globBioData->GMTStamp = {9, 9, 9, 9, 9, 9};
    std::string s;
    for (int i = 0; i < 8; ++i) s += PenFrame(2100 + 10 * i, y, 0x20, 0x105 - 7 + i, 1, kZero);
    // One chunk a frame: the block test is armed again for every one.
    for (size_t at = 0; at < s.size(); at += 12) c.parser.Receive(s.substr(at, 12));
    c.parser.Receive(std::string(1, '\0'));
    EXPECT_EQ(c.g.globBioData->GMTStamp, (GMTStampType{9, 9, 9, 9, 9, 9})) << y;
    EXPECT_EQ(c.Frames().size(), 3u) << y;
  }
}

// A genuine block whose identity begins 55 00 plus a pen flag (right after the
// firmware frame, as the pads send it): its identity and clock are taken, and
// it is not read as a pen frame.
TEST(SerialCapture, ABlockThatLooksLikeAFrameHeaderIsTaken) {
  const std::array<uint8_t, 5> lookAlike{0x55, 0x00, 0x85, 0x31, 0x42};
  for (const char* answer : {"ZPadUSB", "oradRPadUSB"}) {
    Capture c;
    c.Type(answer);
    c.g.globBioData->GMTStamp = {9, 9, 9, 9, 9, 9};
    c.parser.Receive(test::FirmwareFrame() + test::BlockBytes(lookAlike, {0x30, 0x20, 0x10, 0x16, 0x12, 0x26}) +
                     Line(1, 2100, 100, std::string(answer) == "ZPadUSB" ? lookAlike : kZero, 7) +
                     std::string(1, '\0'));
    std::scoped_lock hold(c.g.ValueLock);
    if (std::string(answer) == "ZPadUSB") {
      EXPECT_EQ(c.g.globPID, lookAlike);
      EXPECT_EQ(c.g.globBioData->GMTStamp, GMTStampType{});  // a ZPad's clock reads zero
    } else {
      EXPECT_EQ(c.g.globBioData->GMTStamp, (GMTStampType{26, 12, 16, 10, 20, 30}));
    }
    EXPECT_EQ(c.parser.GoodPenFrames(), 7u) << answer;
  }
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

// Live ink on a registered canvas: exactly the pixels of the segments between
// the emitted points (the stroke's own pixels are pinned by hand in
// InkStrokeTest), with the first segment after a registration drawn, also when
// that segment begins a new line.
TEST(SerialCapture, LiveInkDrawsTheFirstSegmentAfterRegistrationAndANewLine) {
  Capture c;
  constexpr int kSide = 64;
  const std::vector<uint8_t> blank(kSide * kSide * 3, 0xFF);
  std::vector<uint8_t> pixels = blank, reference = blank;
  auto canvas = std::make_shared<PVCanvas>();
  struct HostLock {
    int depth = 0, locks = 0;
    bool nested = false;
  } host;
  *canvas = PVCanvas{sizeof(PVCanvas), kSide, kSide, kSide * 3, 24, pixels.data(),
                     [](void* u) {
                       auto* h = static_cast<HostLock*>(u);
                       h->nested |= h->depth++ > 0;
                       ++h->locks;
                     },
                     [](void* u) { --static_cast<HostLock*>(u)->depth; }, nullptr, &host};
  PVCanvas referenceCanvas = *canvas;
  referenceCanvas.pixels = reference.data();
  referenceCanvas.lock = referenceCanvas.unlock = nullptr;
  int changed = 0;
  c.parser.OnCanvasChanged = [&] { ++changed; };
  c.g.globBioData->SetInputDevice(dkPennavox, 1);
  c.g.globBioData->Fit(TRect{0, 0, kSide - 1, kSide - 1}, 0);
  c.g.globCanvas = canvas;
  c.g.NewInkStroke = true;  // as registerCanvas leaves it
  c.Type("oradRPadUSB");
  // Seven points a line: the second and third are emitted, one segment between them.
  auto line = [](int number, int x0, int y0, int timer0) {
    std::string s;
    for (int i = 0; i < 7; ++i) s += PenFrame(x0 + 150 * i, y0 + 100 * i, 100, timer0 + i, number, kZero);
    return s + std::string(1, '\0');
  };
  // The segment between output frames a and b, as the stroke draws it.
  auto drawReference = [&](size_t a, size_t b) {
    const auto& out = c.g.globBioData->OutputFrames;
    TInkStroke stroke;
    stroke.MoveTo(float(out[a].x), float(out[a].y));
    stroke.LineTo(100, 0, referenceCanvas, float(out[b].x), float(out[b].y));
  };

  c.parser.Receive(line(1, 2200, 2200, 100));
  ASSERT_EQ(c.Frames().size(), 2u);
  drawReference(0, 1);
  EXPECT_NE(reference, blank);
  EXPECT_EQ(pixels, reference) << "the first segment after registration";

  // Registered again during the line; the next line's first segment is drawn.
  c.g.NewInkStroke = true;
  c.parser.Receive(line(2, 2300, 3000, 200));
  ASSERT_EQ(c.Frames().size(), 4u);
  ASSERT_EQ(c.Frames()[2].LineNumber, 2u);
  drawReference(2, 3);
  EXPECT_EQ(pixels, reference) << "the first segment of the new line";
  EXPECT_FALSE(c.g.NewInkStroke);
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
  c.parser.Receive(line(3, 2200, 2200, 300));
  EXPECT_EQ(pixels, reference);
}

}  // namespace
}  // namespace pvpad
