// The host program's capture, as `make demo` runs it: a virtual serial pad as
// a child process, the built library loaded as any host loads it, and the two
// files it writes agreeing with each other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "PictureFiles.h"
#include "TestEnvironment.h"
#include "script/StrokeScript.h"

namespace pvpad::e2e {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HostProgram, CaptureWritesTheRecordAndTheFramesOfOneSignature) {
  const std::string out = test::MakeTempFolder("capture");
  const std::string script = out + "/strokes.txt";
  std::ofstream(script) << "units normal\npen down\nmove 1000 1000 400 0\n"
                           "move 1500 1200 500 7\nmove 2000 1400 600 7\nmove 2500 1600 600 7\n"
                           "move 3000 1800 600 7\nmove 3500 2000 600 7\nmove 4000 2200 600 7\n"
                           "move 4500 2400 500 7\nmove 5000 2600 400 7\npen up\n";
  const std::string command = std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad capture --out " + out + " --script " +
                              script + " > " + out + "/stdout.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(out + "/stdout.txt");
  const std::string printed = ReadFile(out + "/stdout.txt");
  EXPECT_NE(printed.find("pad: ZPad USB V3 on COM"), std::string::npos) << printed;

  const std::string record = ReadFile(out + "/signature.txt");
  const std::string csv = ReadFile(out + "/frames.csv");
  const auto points = std::count(record.begin(), record.end(), 'x');
  const auto rows = std::count(csv.begin(), csv.end(), '\n') - 1;  // less the header
  // Nine points on one line: the delay buffer lets out the second to the fifth
  // as the sixth to the ninth arrive.
  EXPECT_EQ(points, 4) << record;
  EXPECT_EQ(rows, points) << csv;
  EXPECT_NE(printed.find("frames: " + std::to_string(points)), std::string::npos) << printed;
  EXPECT_EQ(csv.rfind("x,y,z,frame,line,time\n", 0), 0u);
  // The emulation's picture, read before the stop: the sensor box of a
  // version-3 pad (700..3450 x 1100..3100) at 4.5 units a pixel, inked.
  const auto jpeg = test::DecodeJpegFile(ReadFile(out + "/signature.jpg"));
  const auto bmp = test::DecodeBmpFile(ReadFile(out + "/signature.bmp"));
  for (const auto* picture : {&jpeg, &bmp}) {
    ASSERT_TRUE(*picture);
    EXPECT_EQ((*picture)->width, 611);
    EXPECT_EQ((*picture)->height, 444);
    EXPECT_TRUE(std::any_of((*picture)->pixels.begin(), (*picture)->pixels.end(),
                            [](uint32_t p) { return test::Luminance(p) < 128; }));
  }
  EXPECT_NE(printed.find("signature.jpg: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("signature.bmp: "), std::string::npos) << printed;
  // Biometric data: readable by the user alone, whatever the umask.
  for (const char* name : {"/signature.txt", "/frames.csv", "/signature.jpg", "/signature.bmp"}) {
    struct stat st {};
    ASSERT_EQ(stat((out + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(HostProgram, OlderOutputFilesOpenToOthersBecomePrivate) {
  const std::string out = test::MakeTempFolder("capture");
  for (const char* name : {"/signature.txt", "/frames.csv"}) {
    std::ofstream(out + name) << "old\n";
    ASSERT_EQ(chmod((out + name).c_str(), 0644), 0);
  }
  const std::string script = out + "/strokes.txt";
  std::ofstream(script) << "units normal\npen down\nmove 1000 1000 400 0\nmove 1500 1200 500 7\n"
                           "move 2000 1400 600 7\nmove 2500 1600 600 7\nmove 3000 1800 600 7\n"
                           "move 3500 2000 600 7\npen up\n";
  const std::string command = std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad capture --out " + out + " --script " +
                              script + " > " + out + "/stdout.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(out + "/stdout.txt");
  for (const char* name : {"/signature.txt", "/frames.csv"}) {
    struct stat st {};
    ASSERT_EQ(stat((out + name).c_str(), &st), 0) << name;
    EXPECT_NE(ReadFile(out + name), "old\n") << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// The first script of the stroke-script section of docs/virtual-devices.md.
std::string DocumentedExample() {
  const std::string doc = ReadFile(std::string(PVPAD_SOURCE_DIR) + "/docs/virtual-devices.md");
  const size_t section = doc.find("## Stroke scripts");
  const size_t open = doc.find("```\n", section);
  const size_t close = doc.find("```", open + 4);
  if (section == std::string::npos || open == std::string::npos || close == std::string::npos) return {};
  return doc.substr(open + 4, close - open - 4);
}

// A serial pad keeps points 2 to n-4 of an n-point stroke: n - 5 frames, none under six.
size_t SerialFramesOf(const virt::StrokeScript& script) {
  size_t frames = 0, moves = 0;
  bool down = false;
  for (const auto& e : script.Events) {
    if (e.Kind == virt::StrokeEventKind::PenDown) down = true, moves = 0;
    if (e.Kind == virt::StrokeEventKind::Move && down) ++moves;
    if (e.Kind == virt::StrokeEventKind::PenUp) {
      down = false;
      frames += moves > 5 ? moves - 5 : 0;
    }
  }
  return frames;
}

TEST(HostProgram, TheDocumentedExampleScriptGivesFramesOnASerialPad) {
  const std::string example = DocumentedExample();
  ASSERT_FALSE(example.empty());
  const auto parsed = virt::ParseStrokeScript(example);
  ASSERT_TRUE(parsed.Ok()) << parsed.Error->Text();
  const size_t want = SerialFramesOf(parsed.Script);
  ASSERT_GT(want, 0u) << "the example gives no frame";
  const std::string out = test::MakeTempFolder("capture");
  std::ofstream(out + "/example.txt") << example;
  const std::string command = std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad capture --out " + out + " --script " +
                              out + "/example.txt > " + out + "/stdout.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(out + "/stdout.txt");
  const std::string csv = ReadFile(out + "/frames.csv");
  EXPECT_EQ(size_t(std::count(csv.begin(), csv.end(), '\n') - 1), want) << csv;
}

// A script whose strokes are too short for a serial pad: the failure names the rule.
TEST(HostProgram, NoFrameNamesTheStrokeRule) {
  const std::string out = test::MakeTempFolder("capture");
  std::ofstream(out + "/short.txt") << "pen down\nmove 4000 5000 400 0\nmove 4300 5600 700 7\npen up\n";
  const std::string command = std::string(PVPAD_BUILD_BIN_DIR) + "/pvpad capture --seconds 2 --out " + out +
                              " --script " + out + "/short.txt > " + out + "/stdout.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_NE(status, 0);
  const std::string printed = ReadFile(out + "/stdout.txt");
  EXPECT_NE(printed.find("no pen data came from the pad"), std::string::npos) << printed;
  EXPECT_NE(printed.find("nine points or more"), std::string::npos) << printed;
}

}  // namespace
}  // namespace pvpad::e2e
