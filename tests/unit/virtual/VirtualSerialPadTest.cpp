/*
 * Tests the virtual serial pad from the driver's side of the line. Each test builds options with
 * Fast, usually calls Start (which records the COM number's value under kPortsKey and gives a
 * slave path), opens that path with Line, and compares what arrives with AnswerBytes and
 * ScriptBytes, which render the same bytes without a line. Counters such as WaitForOpens,
 * WaitForCloses and WaitForHolds are totals since construction, so each wait asks for the running
 * count. Play queues a script for the pad to send; Display, button handler and Unplug show how the
 * pad reacts to the host and to script commands.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Registry.h"
#include "serial/VirtualSerialPad.h"

namespace pvpad::virt {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 10s;  // only reached when something is broken
// The registry key where Start writes a COMn value holding the slave path and where Stop or Unplug
// removes it again.
constexpr std::string_view kPortsKey = "SOFTWARE\\Pennavox\\Driver\\Ports";

// The driver's side of the line: the slave opened as a serial port is.
class Line {
 public:
  // O_NOCTTY keeps the test process from taking the line as its controlling terminal; raw mode
  // passes every byte unchanged, with no echo and no CR/LF translation. A failed open leaves FFd
  // negative, so Ok reports false and Close does nothing.
  explicit Line(const std::string& path) : FFd(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios tio{};
    if (FFd >= 0 && tcgetattr(FFd, &tio) == 0) {
      cfmakeraw(&tio);
      cfsetspeed(&tio, B115200);
      tcsetattr(FFd, TCSANOW, &tio);
    }
  }
  ~Line() { Close(); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  bool Ok() const { return FFd >= 0; }
  // Sets FFd to -1 after closing, so a Close before the destructor does not close the descriptor
  // twice.
  void Close() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
  }
  // Reads exactly n bytes, or what came before the time-out.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd p{FFd, POLLIN, 0};
      // Polls in 100 ms slices so the deadline is checked again even when nothing arrives; a
      // time-out or poll error just loops.
      if (poll(&p, 1, 100) <= 0) continue;
      uint8_t buf[512];
      // Never asks for more than is still missing, so bytes beyond n stay on the line for the next
      // Read.
      ssize_t got = read(FFd, buf, std::min(sizeof buf, n - out.size()));
      // A read of 0 or an error ends the loop at once: a hung-up line returns what came so far,
      // which the unplug test expects to be empty.
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }
  // ASSERT inside a void helper returns only from Write; the calling test carries on unless the
  // failure is checked.
  void Write(const std::vector<uint8_t>& bytes) { ASSERT_EQ(write(FFd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

 private:
  int FFd;
};

// Options for a named pad type with Speed 0 and no answer delay; the type is dereferenced
// unchecked, so the name must exist.
VirtualSerialPadOptions Fast(const char* type) {
  VirtualSerialPadOptions o;
  o.Type = *FindSerialPadType(type);
  o.Speed = 0;
  o.AnswerDelay = 0ms;
  return o;
}

TEST(VirtualSerialPad, AnswersEveryOpenWithItsTypeAndIdentity) {
  VirtualSerialPadOptions o = Fast("zpad-usb-lcd");
  o.ComNumber = 7;
  VirtualSerialPad pad(o);
  std::string error;
  ASSERT_TRUE(pad.Start(&error)) << error;
  // ComNumber 7 makes Start publish the slave path as the value COM7.
  EXPECT_EQ(platform::Registry::ReadString(platform::Hive::CurrentUser, kPortsKey, "COM7"), pad.SlavePath());

  const std::vector<uint8_t> answer = pad.AnswerBytes();
  const std::string banner = "Pennavox ZPadUSB LCD * V3.10\r\n";
  // After the three banners come three 12-byte frames: firmware at +0 (flag at +2), a block at
  // +12, identity at +24 (flag at +26), 36 bytes in all.
  ASSERT_EQ(answer.size(), 3 * banner.size() + 36);
  EXPECT_EQ(std::string(answer.begin(), answer.begin() + banner.size()), banner);
  const size_t frames = 3 * banner.size();
  EXPECT_EQ(answer[frames + 2], kFirmwareFlag);
  EXPECT_EQ(answer[frames + 12], 0x12);  // the block right after the firmware frame
  EXPECT_EQ(answer[frames + 26], kIdentityFlag);
  EXPECT_EQ(answer[frames + 27], 0x12 ^ 'P');

  // The pad answers each open again; the open and close counts are totals, so open n waits for n
  // of each.
  for (int open = 1; open <= 2; ++open) {
    SCOPED_TRACE(open);
    Line line(pad.SlavePath());
    ASSERT_TRUE(line.Ok());
    EXPECT_EQ(line.Read(answer.size()), answer);
    ASSERT_TRUE(pad.WaitForOpens(open, kWait));
    line.Close();
    ASSERT_TRUE(pad.WaitForCloses(open, kWait));
  }
  pad.Stop();
  // Stop removes the COM7 value, so the read finds nothing.
  EXPECT_FALSE(platform::Registry::ReadString(platform::Hive::CurrentUser, kPortsKey, "COM7"));
}

TEST(VirtualSerialPad, PadsWithoutIdentitySendNoIdentityFrame) {
  for (const char* type : {"oradr-usb", "orad", "signature-device"}) {
    SCOPED_TRACE(type);
    VirtualSerialPad pad(Fast(type));
    const std::vector<uint8_t> answer = pad.AnswerBytes();
    const std::string banner = SerialPadBanner(*FindSerialPadType(type));
    // Without an identity only the firmware frame and the block follow the banners, 24 bytes, and
    // the block's first five bytes are zero.
    ASSERT_EQ(answer.size(), 3 * banner.size() + 24);
    EXPECT_EQ(answer[3 * banner.size() + 2], kFirmwareFlag);
    for (size_t i = 3 * banner.size() + 12; i < 3 * banner.size() + 17; ++i) EXPECT_EQ(answer[i], 0);
  }
  VirtualSerialPad kq(Fast("kq-usb"));
  const std::vector<uint8_t> answer = kq.AnswerBytes();
  // Counting 24 back from the end lands on the start of these two frames.
  const size_t block = answer.size() - 24;
  for (size_t i = block + 5; i < block + 11; ++i) EXPECT_EQ(answer[i], 0x7F);  // no clock
}

TEST(VirtualSerialPad, PlaysScriptsAsPenFramesAndDecodesTheDisplay) {
  VirtualSerialPad pad(Fast("zpad-bt"));
  ASSERT_TRUE(pad.Start());
  // Two moves in the first stroke, a move with the pen up that gives no frame, an error that
  // corrupts the next frame, then a second stroke.
  StrokeScriptResult script = ParseStrokeScript(
      "pen down\nmove 0 0 1000 0\nmove 10000 10000 500 269\npen up\nmove 5 5 0 10\nerror\n"
      "pen down\nmove 5000 5000 1 10\n");
  ASSERT_TRUE(script.Ok());
  const std::vector<uint8_t> frames = pad.ScriptBytes(script.Script);
  ASSERT_EQ(frames.size(), 4u * 12);  // three pen frames and the corrupted one; no frame while the pen is up

  // Decoded with the identity: the row-2 area of the pad, line numbers per stroke, timer in 2.69 ms.
  const PadIdentity id = pad.Options().Identity;
  // Payload byte k sits at frame offset 3 + k; the first five are XORed with the pad's identity
  // bytes.
  auto field = [&](int frame, int k) { return frames[frame * 12 + 3 + k] ^ (k < 5 ? id[k] : 0); };
  // An axis is 7 low bits plus 4 high bits times 128, with 2048 added when bit 0x10 is clear, then
  // inverted from 4096: a result of 700 comes from v = 3396.
  auto axis = [&](int frame, int k) {
    int v = field(frame, k) + (field(frame, k + 1) & 0x0F) * 128;
    if (!(field(frame, k + 1) & 0x10)) v += 2048;
    return 4096 - v;
  };
  EXPECT_EQ(axis(0, 0), 700);
  EXPECT_EQ(axis(0, 2), 1100);
  EXPECT_EQ(field(0, 4), 127);
  EXPECT_EQ(axis(1, 0), 3450);
  EXPECT_EQ(axis(1, 2), 3100);
  // The timer counts 2.69 ms ticks in two 7-bit bytes: 269 ms gives 100.
  EXPECT_EQ(field(1, 5) + field(1, 6) * 128, 100);
  // Byte 7 carries the stroke's line number: 1 for the first stroke, 2 for the frame of the
  // second.
  EXPECT_EQ(field(0, 7), 1);
  EXPECT_EQ(field(3, 7), 2);
  uint8_t plain[8];
  for (int k = 0; k < 8; ++k) plain[k] = static_cast<uint8_t>(field(2, k));
  // Frame 2's checksum, computed over its header byte and decoded payload, does not match what the
  // frame carries.
  EXPECT_NE(frames[2 * 12 + 11], FrameChecksum(frames[2 * 12 + 2], plain));  // the corrupted frame

  Line line(pad.SlavePath());
  ASSERT_TRUE(line.Ok());
  const size_t answer = pad.AnswerBytes().size();
  ASSERT_EQ(line.Read(answer).size(), answer);
  pad.Play(script.Script);
  EXPECT_EQ(line.Read(frames.size()), frames);
  ASSERT_TRUE(pad.WaitIdle(kWait));
  EXPECT_EQ(pad.PenFramesSent(), 3);

  // The pad decodes these host bytes into its display state; the checks below read a text cell, a
  // pixel and one text clear from it.
  line.Write({0x11, 0x20, 0x2A, 0x41, 0x24, 0xB0, 0x80, 0x2A});
  ASSERT_TRUE(pad.WaitForReceived(8, kWait));
  line.Close();
  ASSERT_TRUE(pad.WaitForCloses(1, kWait));
  const SerialDisplay d = pad.Display();
  EXPECT_EQ(d.TextCell(2, 1), 'A');
  EXPECT_TRUE(d.Pixel(0, 0));
  EXPECT_EQ(d.TextClears(), 1);
  EXPECT_EQ(d.Closes(), 1);
}

TEST(VirtualSerialPad, TimerWrapsAtFourteenBitsAndLinesCountStrokes) {
  VirtualSerialPad pad(Fast("zpad-usb"));
  StrokeScriptResult script = ParseStrokeScript(
      "pen down\nmove 0 0 1 0\nmove 0 0 1 44100\npen up\npen down\nmove 0 0 1 0\npen up\npen down\nmove 0 0 1 0\n");
  ASSERT_TRUE(script.Ok());
  const std::vector<uint8_t> frames = pad.ScriptBytes(script.Script);
  ASSERT_EQ(frames.size(), 4u * 12);
  // Bytes 8 and 9 are read here without any XOR: 44100 / 2.69 = 16394 ticks, which wraps past
  // 16383 to 10.
  auto timer = [&](int f) { return (frames[f * 12 + 8]) + (frames[f * 12 + 9]) * 128; };
  EXPECT_EQ(timer(0), 0);
  EXPECT_EQ(timer(1), 10);  // 44100 ms / 2.69 = 16394, past 16383
  const int lines[] = {1, 1, 2, 3};
  for (int f = 0; f < 4; ++f) EXPECT_EQ(frames[f * 12 + 10], lines[f]) << f;
}

TEST(VirtualSerialPad, ScriptsGivenBeforeTheOpenFollowTheAnswer) {
  for (bool everyOpen : {false, true}) {
    SCOPED_TRACE(everyOpen);
    VirtualSerialPadOptions o = Fast("oradr-usb");
    // With PlayOnEveryOpen the script plays on each open; otherwise Play before any open queues it
    // until the line is opened.
    if (everyOpen) o.PlayOnEveryOpen = SampleSignature();
    VirtualSerialPad pad(o);
    ASSERT_TRUE(pad.Start());
    if (!everyOpen) pad.Play(SampleSignature());
    std::vector<uint8_t> expect = pad.AnswerBytes();
    const std::vector<uint8_t> frames = pad.ScriptBytes(SampleSignature());
    expect.insert(expect.end(), frames.begin(), frames.end());
    Line line(pad.SlavePath());
    ASSERT_TRUE(line.Ok());
    EXPECT_EQ(line.Read(expect.size()), expect);
    if (everyOpen) {
      // The next open plays it again, with the stroke lines and the timer going on.
      ASSERT_TRUE(pad.WaitIdle(kWait));
      line.Close();
      ASSERT_TRUE(pad.WaitForCloses(1, kWait));
      Line again(pad.SlavePath());
      const std::vector<uint8_t> second = again.Read(expect.size());
      ASSERT_EQ(second.size(), expect.size());
      const size_t firstFrame = pad.AnswerBytes().size();
      EXPECT_TRUE(std::equal(expect.begin(), expect.begin() + firstFrame, second.begin()));
      EXPECT_EQ(second[firstFrame + 10], 4);  // three strokes before
      EXPECT_NE(second[firstFrame + 8], expect[firstFrame + 8]);
    }
  }
}

TEST(VirtualSerialPad, ButtonsAndUnplugComeFromTheScript) {
  VirtualSerialPadOptions o = Fast("zpad-s");
  o.ComNumber = 12;
  VirtualSerialPad pad(o);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<int, bool>> presses;
  // The handler runs on the pad's own thread, so the vector is guarded and the test waits on the
  // condition variable.
  pad.SetButtonHandler([&](int b, bool down) {
    std::scoped_lock lock(m);
    presses.emplace_back(b, down);
    cv.notify_all();
  });
  ASSERT_TRUE(pad.Start());
  Line line(pad.SlavePath());
  ASSERT_TRUE(line.Ok());
  line.Read(pad.AnswerBytes().size());
  pad.Play(ParseStrokeScript("button 1 press\nbutton 0 down\nunplug\n").Script);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, kWait, [&] { return presses.size() == 3; }));
    // A press comes as down then up; "down" gives only the down event.
    EXPECT_EQ(presses, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {0, true}}));
  }
  ASSERT_TRUE(pad.WaitForCloses(1, kWait));
  EXPECT_TRUE(pad.Unplugged());
  EXPECT_FALSE(platform::Registry::ReadString(platform::Hive::CurrentUser, kPortsKey, "COM12"));
}

TEST(VirtualSerialPad, UnplugHangsUpTheOpenLine) {
  VirtualSerialPadOptions o = Fast("oradr-s-lcd");
  o.ComNumber = 3;
  VirtualSerialPad pad(o);
  ASSERT_TRUE(pad.Start());
  Line line(pad.SlavePath());
  ASSERT_TRUE(line.Ok());
  line.Read(pad.AnswerBytes().size());
  ASSERT_TRUE(pad.WaitForOpens(1, kWait));
  pad.Unplug();
  EXPECT_TRUE(pad.Unplugged());
  // Unplug closes the open line before it returns, so the close count is already 1 without
  // waiting.
  EXPECT_EQ(pad.Closes(), 1);
  EXPECT_FALSE(platform::Registry::ReadString(platform::Hive::CurrentUser, kPortsKey, "COM3"));
  EXPECT_TRUE(line.Read(1).empty());  // the line reads as hung up
  pad.Play(SampleSignature());        // nothing to play on any more, and no hang
  pad.Stop();
}

TEST(VirtualSerialPad, SuspiciousAnswersFirstThenNormalOnes) {
  VirtualSerialPadOptions o = Fast("zpad-bt");
  o.SuspiciousOpens = 1;
  VirtualSerialPad pad(o);
  // With SuspiciousOpens 1 the first open gets an odd answer that contains an older banner and is
  // 26 bytes longer; later opens get the normal one.
  const std::vector<uint8_t> odd = pad.AnswerBytes(true);
  const std::string text(odd.begin(), odd.end());
  EXPECT_NE(text.find("Pennavox ZPadUSB * V2.10\r\n"), std::string::npos);
  EXPECT_EQ(odd.size(), pad.AnswerBytes().size() + 26);
  ASSERT_TRUE(pad.Start());
  for (int open = 1; open <= 2; ++open) {
    SCOPED_TRACE(open);
    const std::vector<uint8_t> expect = pad.AnswerBytes(open == 1);
    Line line(pad.SlavePath());
    EXPECT_EQ(line.Read(expect.size()), expect);
    line.Close();
    ASSERT_TRUE(pad.WaitForCloses(open, kWait));
  }
}

TEST(VirtualSerialPad, SilentPadSendsNothingButStillHearsTheHost) {
  VirtualSerialPadOptions o = Fast("zpad-usb");
  o.Silent = true;
  VirtualSerialPad pad(o);
  // A silent pad sends no answer yet still reads the host's bytes and counts the close.
  EXPECT_TRUE(pad.AnswerBytes().empty());
  ASSERT_TRUE(pad.Start());
  Line line(pad.SlavePath());
  ASSERT_TRUE(pad.WaitForOpens(1, kWait));
  line.Write({0x2A});
  ASSERT_TRUE(pad.WaitForReceived(1, kWait));
  ASSERT_TRUE(pad.WaitIdle(kWait));
  line.Close();
  ASSERT_TRUE(pad.WaitForCloses(1, kWait));
  EXPECT_EQ(pad.Display().Closes(), 1);
}

TEST(VirtualSerialPad, PacedPlaybackKeepsTheOrder) {
  VirtualSerialPadOptions o = Fast("zpad-usb");
  o.Speed = 50;  // fast enough for a test, still through the pacing path
  VirtualSerialPad pad(o);
  ASSERT_TRUE(pad.Start());
  Line line(pad.SlavePath());
  ASSERT_TRUE(line.Ok());
  line.Read(pad.AnswerBytes().size());
  pad.Play(SampleSignature());
  const std::vector<uint8_t> frames = pad.ScriptBytes(SampleSignature());
  EXPECT_EQ(line.Read(frames.size()), frames);
}

// A hold stops the pen frames where the script has it while the pad still
// hears the line; a release lets the rest go, a release given early lets the
// next hold pass, and a closed line drops a hold as released.
TEST(VirtualSerialPad, AHoldStopsTheFramesUntilReleased) {
  VirtualSerialPad pad(Fast("zpad-usb"));
  ASSERT_TRUE(pad.Start());
  auto line = std::make_unique<Line>(pad.SlavePath());
  ASSERT_TRUE(line->Ok());
  line->Read(pad.AnswerBytes().size());
  const StrokeScriptResult script = ParseStrokeScript(
      "pen down\nmove 100 100 500 0\nmove 200 200 500 5\nhold\nmove 300 300 500 5\nmove 400 400 500 5\npen up\n");
  ASSERT_TRUE(script.Ok());
  const std::vector<uint8_t> frames = pad.ScriptBytes(script.Script);
  ASSERT_EQ(frames.size(), 4u * 12);
  pad.Play(script.Script);
  ASSERT_TRUE(pad.WaitForHolds(1, kWait));
  // The hold comes after two frames, so only 24 bytes arrive and the pad is not idle while it
  // holds.
  EXPECT_EQ(line->Read(24), std::vector<uint8_t>(frames.begin(), frames.begin() + 24));
  EXPECT_EQ(pad.PenFramesSent(), 2) << "a frame after the hold went out";
  EXPECT_FALSE(pad.WaitIdle(0ms));
  line->Write({0x11});
  EXPECT_TRUE(pad.WaitForReceived(1, kWait)) << "a held pad still reads the line";
  pad.Release();
  EXPECT_EQ(line->Read(24), std::vector<uint8_t>(frames.begin() + 24, frames.end()));
  ASSERT_TRUE(pad.WaitIdle(kWait));

  // A release given before any hold is kept and lets the next hold pass, which is still counted as
  // hold 2.
  pad.Release();  // before the hold comes: it does not stop
  pad.Play(script.Script);
  EXPECT_EQ(line->Read(48).size(), 48u);
  ASSERT_TRUE(pad.WaitIdle(kWait));
  EXPECT_TRUE(pad.WaitForHolds(2, 0ms));

  pad.Play(script.Script);
  ASSERT_TRUE(pad.WaitForHolds(3, kWait));
  // Closing the line while held drops both the held frames and the hold; on the next open, the
  // next hold stops again and one release lets it pass.
  line.reset();  // the close drops the held frames and the hold
  ASSERT_TRUE(pad.WaitForCloses(1, kWait));
  line = std::make_unique<Line>(pad.SlavePath());
  line->Read(pad.AnswerBytes().size());
  pad.Play(script.Script);
  ASSERT_TRUE(pad.WaitForHolds(4, kWait));
  EXPECT_EQ(line->Read(24).size(), 24u);
  pad.Release();
  EXPECT_EQ(line->Read(24).size(), 24u) << "one release lets the hold after a dropped one pass";
  EXPECT_TRUE(pad.WaitIdle(kWait));
}

}  // namespace
}  // namespace pvpad::virt
