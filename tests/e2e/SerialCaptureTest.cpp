// Signatures captured from virtual serial pads through the exported API of the
// installed library: the frames, the record, the close sequence, and the
// capture's life around them (reading while it runs, clearing, restarts,
// shut-down, unplugging).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CaptureHost.h"
#include "SerialExpectedFrames.h"
#include "script/StrokeScript.h"

namespace pvpad::e2e {
namespace {

constexpr int kCom = 201;

int SettingsVersion(const std::string& name) {
  std::string lower;
  for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (int v = 2; v <= 4; ++v)
    if (lower.find("v" + std::to_string(v)) != std::string::npos) return v;
  return 1;
}

std::array<uint8_t, 5> PadId(const virt::VirtualSerialPad& pad) {
  return pad.Options().Type.HasIdentity ? pad.Options().Identity : std::array<uint8_t, 5>{};
}

// The text record of a serial capture built from its frames and the pad's answer.
std::string ExpectedRecord(const std::vector<TDataFrameEx>& frames, const virt::VirtualSerialPad& pad,
                           bool pressure256) {
  const virt::SerialPadType& type = pad.Options().Type;
  std::string s;
  for (const auto& f : frames)
    s += "x" + std::to_string(f.x) + "y" + std::to_string(f.y) + "z" + std::to_string(f.z) + "f" +
         std::to_string(f.FrameNumber) + "l" + std::to_string(f.LineNumber) + "t" + std::to_string(f.timeCode);
  const auto id = PadId(pad);
  s += "p" + std::to_string(id[0]) + "-" + std::to_string(id[1]) + "-" + std::to_string(id[2]) + "-" +
       std::to_string(id[3]) + "-" + std::to_string(id[4]);
  // The ZPad line's block carries no time; the others' carry the pad clock when they have one.
  const bool stamped = type.Type.rfind("ZPad", 0) != 0 && type.HasClock;
  const auto c = pad.Options().Clock.value_or(virt::PadClock{});
  s += stamped ? "g" + std::to_string(c.Hour) + ":" + std::to_string(c.Minute) + ":" + std::to_string(c.Second) +
                     " " + std::to_string(c.Day) + "." + std::to_string(c.Month) + "." + std::to_string(c.Year % 100)
               : std::string("g0:0:0 0.0.0");
  if (SerialPad255(type, pressure256)) s += "b";
  return s + SerialSensorSection(SettingsVersion(type.ExpectedName));
}

struct TFamilyCase {
  std::string type;
  bool pressure256 = false;
};

std::vector<TFamilyCase> FamilyCases() {
  std::vector<TFamilyCase> cases;
  for (const auto& t : virt::SerialPadTypes()) cases.push_back({t.Name, false});
  // 256 levels announced by the pen frames themselves, on a version 2 pad.
  cases.push_back({"zpad-bt", true});
  return cases;
}

class SerialCaptureFamily : public ::testing::TestWithParam<TFamilyCase> {};

TEST_P(SerialCaptureFamily, FramesRecordAndCloseSequence) {
  const TFamilyCase& c = GetParam();
  const virt::SerialPadType& type = *virt::FindSerialPadType(c.type);
  TCaptureHost host;
  auto pad = StartSerialPad(type, kCom, 0, c.pressure256);
  ASSERT_TRUE(host.Start(SerialSettings(PadId(*pad), kCom, type.ExpectedName)));
  EXPECT_EQ(host.GetPVPadError(), 0);
  EXPECT_EQ(pad->Opens(), 2) << "identified on its port, then opened for the capture";

  const auto& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, type, c.pressure256);
  ASSERT_GT(expected.size(), 50u);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());

  const auto frames = host.FramesEx();
  EXPECT_TRUE(SameFrames(frames, expected));
  EXPECT_TRUE(CheckTimeCodes(frames));
  // The host form: the low 16 bits of x and y, the low 8 of pressure and line.
  const auto small = host.Frames();
  ASSERT_EQ(small.size(), frames.size());
  for (size_t i = 0; i < small.size(); ++i) {
    EXPECT_EQ(small[i].x, int16_t(frames[i].x));
    EXPECT_EQ(small[i].y, int16_t(frames[i].y));
    EXPECT_EQ(small[i].z, uint8_t(frames[i].z));
    EXPECT_EQ(small[i].FrameNumber, frames[i].FrameNumber);
    EXPECT_EQ(small[i].LineNumber, uint8_t(frames[i].LineNumber));
    EXPECT_EQ(small[i].timeCode, frames[i].timeCode);
  }
  EXPECT_EQ(std::string(host.GetBioDataString()), ExpectedRecord(frames, *pad, c.pressure256));
  const auto received = pad->Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), uint8_t('*')) << "the close sequence ends the capture";
}

INSTANTIATE_TEST_SUITE_P(Families, SerialCaptureFamily, ::testing::ValuesIn(FamilyCases()),
                         [](const ::testing::TestParamInfo<TFamilyCase>& info) {
                           std::string name = info.param.type + (info.param.pressure256 ? "_256" : "");
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The pad's 14-bit timer turns every 16384 units (2.69 ms each): a play whose
// two strokes each cross a turn keeps its frame numbers rising, as the oracle
// works them out. Played as fast as the line takes it, so the pauses cost nothing.
TEST(SerialCaptureTimer, AStrokeAcrossTwoTimerTurnsKeepsItsFrameNumbers) {
  std::string text = "units device\nsleep 44041\npen down\n";
  for (int i = 0; i < 30; ++i) text += "move " + std::to_string(3000 + 50 * i) + " 5000 500 3\n";
  text += "pen up\nsleep 44000\npen down\n";
  for (int i = 0; i < 30; ++i) text += "move " + std::to_string(3000 + 50 * i) + " 6000 500 3\n";
  text += "pen up\n";
  const auto parsed = virt::ParseStrokeScript(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Error->Text();
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  TCaptureHost host;
  auto pad = StartSerialPad(type, kCom + 1, 0);
  ASSERT_TRUE(host.Start(SerialSettings(PadId(*pad), kCom + 1, type.ExpectedName)));
  const auto expected = ExpectedSerialFrames(parsed.Script, type, false);
  // Each stroke runs across a turn: the first at 16372 + 11 units, the second
  // one turn later at 32768.
  ASSERT_GT(expected.back().frameNumber - expected.front().frameNumber, 16384u);
  pad->Play(parsed.Script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  const auto frames = host.FramesEx();
  EXPECT_TRUE(SameFrames(frames, expected));
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].FrameNumber, frames[i - 1].FrameNumber) << i;
}

// A capture on a ZPad that plays at the line's real rate.
class SerialCaptureLife : public ::testing::Test {
 protected:
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  TCaptureHost host;
  std::unique_ptr<virt::VirtualSerialPad> pad = StartSerialPad(type, kCom, 1);
  std::string settings = SerialSettings(PadId(*pad), kCom, type.ExpectedName);
  const virt::StrokeScript& script = virt::SampleSignature();
};

TEST_F(SerialCaptureLife, FramesReadOneByOneWhileTheCaptureRuns) {
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(script, type, false);
  std::atomic<bool> done{false};
  std::vector<TDataFrame> read;
  std::thread reader([&] {
    while (!done) {
      if (host.framesAvailable()) {
        TDataFrame f{};
        host.getFrame(&f);
        read.push_back(f);
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    while (host.framesAvailable()) {
      TDataFrame f{};
      host.getFrame(&f);
      read.push_back(f);
    }
  });
  pad->Play(script);
  EXPECT_TRUE(host.WaitForFrames(expected.size()));
  EXPECT_TRUE(pad->WaitIdle(10s));
  done = true;
  reader.join();
  ASSERT_TRUE(host.Stop());
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < read.size(); ++i) {
    ASSERT_EQ(uint32_t(read[i].x), expected[i].x) << i;
    ASSERT_EQ(uint32_t(read[i].y), expected[i].y) << i;
    ASSERT_EQ(read[i].FrameNumber, expected[i].frameNumber) << i;
  }
}

TEST_F(SerialCaptureLife, ClearingMidCaptureKeepsTheFramesThatFollow) {
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(20));
  host.clearBioData();
  // The pad goes on playing, so a frame may already follow the clear; the 20 before it are gone.
  EXPECT_LT(host.FramesEx().size(), 20u) << "the record starts again";
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  const auto frames = host.FramesEx();
  // The frames after the clear: the expected ones from some point on, to the end.
  ASSERT_GT(frames.size(), 0u);
  ASSERT_LT(frames.size(), expected.size());
  const std::vector<TExpectedFrame> tail(expected.end() - std::ptrdiff_t(frames.size()), expected.end());
  EXPECT_TRUE(SameFrames(frames, tail));
  // The record still describes the pad: its identity and its sensor box.
  const std::string record = host.GetBioDataString();
  EXPECT_NE(record.find("p18-52-86-120-26g"), std::string::npos) << record;
  EXPECT_NE(record.find(SerialSensorSection(3)), std::string::npos) << record;
}

// During a capture 55 counts the frames captured and 48 those getFrame has
// not handed out yet.
TEST_F(SerialCaptureLife, FrameCountsWhileTheCaptureRuns) {
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  const auto captured = intptr_t(expected.size());
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_FRAME_COUNT), captured);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_UNREAD_FRAMES), captured);
  // Each getFrame hands out the next frame and 48 falls by one; 55 stays.
  for (intptr_t i = 0; i < captured; ++i) {
    TDataFrame f{};
    host.getFrame(&f);
    ASSERT_EQ(host.GetDriverLong(PVPAD_LONG_UNREAD_FRAMES), captured - i - 1) << "after getFrame " << i;
    EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_FRAME_COUNT), captured) << i;
    EXPECT_EQ(uint32_t(f.x), expected[size_t(i)].x) << i;
    EXPECT_EQ(f.FrameNumber, expected[size_t(i)].frameNumber) << i;
  }
  // Past the last frame nothing more is handed out.
  TDataFrame past{};
  host.getFrame(&past);
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_UNREAD_FRAMES), 0);
  ASSERT_TRUE(host.Stop());
  EXPECT_EQ(host.GetDriverLong(PVPAD_LONG_FRAME_COUNT), captured) << "the stopped capture keeps its frames";
}

TEST_F(SerialCaptureLife, TwoCapturesInARowNeverMix) {
  ASSERT_TRUE(host.Start(settings));
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(ExpectedSerialFrames(script, type, false).size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());

  ASSERT_TRUE(host.Start(settings));
  const auto second = ExpectedSerialFrames(script, type, false, NextPlayStart(script));
  EXPECT_EQ(host.FramesEx().size(), 0u) << "the start clears the previous capture's frames";
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(second.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), second));
}

TEST_F(SerialCaptureLife, ASecondStartIsRefusedAndTheFirstGoesOn) {
  ASSERT_TRUE(host.Start(settings));
  const int opens = pad->Opens();
  EXPECT_FALSE(host.Start(settings));
  EXPECT_FALSE(host.startRead());
  EXPECT_EQ(pad->Opens(), opens) << "no port is opened twice";
  const auto lines = host.LogLines();
  EXPECT_GE(FindLine(lines, "startCapture: a capture is already running; stopCapture ends it first."), 0);
  EXPECT_GE(FindLine(lines, "StartReadFoo: a capture is already running; stopCapture ends it first."), 0);
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
}

TEST_F(SerialCaptureLife, ShutDownDuringACaptureClosesThePadAndANewCaptureStartsClean) {
  ASSERT_TRUE(host.Start(settings));
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(10));
  const int closes = pad->Closes();
  host.FinalizeDLL(1);
  EXPECT_TRUE(pad->WaitForCloses(closes + 1, 5s)) << "shut-down closed the capture port";
  EXPECT_EQ(pad->Received().back(), uint8_t('*'));
  ASSERT_TRUE(pad->WaitIdle(10s));

  ASSERT_TRUE(host.Start(settings));
  const auto next = ExpectedSerialFrames(script, type, false, NextPlayStart(script));
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(next.size()));
  ASSERT_TRUE(pad->WaitIdle(10s));
  ASSERT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), next));
}

TEST_F(SerialCaptureLife, UnplugMidCaptureKeepsTheFramesAndStopReturns) {
  // The sample's first stroke, then the pad goes away.
  std::string text = "units normal\npen down\n";
  for (int i = 0; i < 30; ++i)
    text += "move " + std::to_string(2000 + 100 * i) + " " + std::to_string(3000 + 50 * i) + " 500 7\n";
  text += "pen up\nsleep 300\nunplug\n";
  const auto parsed = virt::ParseStrokeScript(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Error->Text();
  ASSERT_TRUE(host.Start(settings));
  const auto expected = ExpectedSerialFrames(parsed.Script, type, false);
  pad->Play(parsed.Script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!pad->Unplugged() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(pad->Unplugged());
  EXPECT_TRUE(host.Stop());
  EXPECT_TRUE(SameFrames(host.FramesEx(), expected));
}

}  // namespace
}  // namespace pvpad::e2e
