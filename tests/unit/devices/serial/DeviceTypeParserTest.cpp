// The identification parser on pad answers built from the protocol.
#include <gtest/gtest.h>

#include "SerialTestSupport.h"
#include "devices/serial/DeviceTypeParser.h"

namespace pvpad {
namespace {

using test::ClockBlock;
using test::FirmwareFrame;
using test::IdentityFrame;

const std::array<uint8_t, 5> kPid{0x12, 0x34, 0x56, 0x07, 0x7E};

// Repeats s n times with a space after each copy: Times("ePad", 3) is "ePad ePad ePad ". Type
// strings are sent three times because the parser compares how often strings were seen.
std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s + " ";
  return out;
}
// Strings within the last eleven characters are counted only when more comes.
const std::string kTail(12, '.');

struct Row {
  std::string answer;
  std::string name;  // empty: not formed by AddData
  // The expected values of Params.HasID and Suspicious().
  bool hasId, suspicious;
  // In these rows "pennavox" leads to 1 and "pennaoems" to 2.
  uint8_t oemType;
  // Taken from a "V3.x" string as 3. It is 1 when no version string appears.
  int version;
  bool lcd;
};

TEST(DeviceTypeParser, IdentificationTable) {
  const std::string id = IdentityFrame(kPid);
  const Row rows[] = {
      // The identity is awaited for the ZPad types only.
      {Times("ZPadUSB", 3) + kTail, "", true, false, 0, 1, false},
      {Times("ZPadUSB", 3) + id + kTail, "ZPad USB", true, false, 0, 1, false},
      {Times("ZPadUSB", 3) + Times("ZPadBT", 1) + id + kTail, "ZPad USB", true, true, 0, 1, false},
      {Times("oradRPadUSB", 3) + kTail, "oradR Pad USB", false, false, 0, 1, false},
      {Times("oradRPadS pennaoems * V3.1 LCD", 3) + kTail, "Signature Device S LCD V3", false, false, 2, 3, true},
      // Equal counts: the earlier member of the group wins, and both make it suspicious.
      {Times("ZPadS pennavox pennaoems", 3) + id + kTail, "ZPad S", true, true, 1, 1, false},
      {Times("ZPadUSB pennaoems * V3.0 LCD", 3) + id + kTail, "Secure Signature Device USB LCD V3", true, false, 2,
       3, true},
      {Times("ePad", 3) + kTail, "oradRPad / oradPad", false, false, 0, 1, false},
      {Times("ePad pennaoems", 3) + kTail, "Signature Device", false, false, 2, 1, false},
      {Times("oradRPadUSB * V2.0 * V4.0", 3) + kTail, "oradR Pad USB V2", false, true, 0, 2, false},
  };
  // A fresh parser for each row, so no counts or flags carry over from one answer to the next.
  for (const Row& r : rows) {
    TDeviceTypeParser p;
    // Set before AddData and checked after it: parsing must not touch this field.
    p.Params.PortNumber = 7;
    p.AddData(r.answer);
    // FDataReceived is true exactly when a name was formed. An empty expected name means the
    // parser is still waiting, as with a ZPad answer that has no identity yet.
    EXPECT_EQ(p.FDataReceived, !r.name.empty()) << r.answer;
    EXPECT_EQ(p.Params.DeviceName, r.name) << r.answer;
    EXPECT_EQ(p.Params.HasID, r.hasId) << r.answer;
    EXPECT_EQ(p.Suspicious(), r.suspicious) << r.answer;
    EXPECT_EQ(p.Params.OEMType, r.oemType) << r.answer;
    EXPECT_EQ(p.Params.DeviceVersion, r.version) << r.answer;
    EXPECT_EQ(p.Params.HasLCD, r.lcd) << r.answer;
    EXPECT_EQ(p.Params.PortNumber, 7);
  }
}

TEST(DeviceTypeParser, StringsSplitAcrossCallsCountTheSame) {
  const std::string answer = Times("ZPadUSB pennaoems * V3.0", 3) + IdentityFrame(kPid) + kTail;
  TDeviceTypeParser whole;
  whole.AddData(answer);
  ASSERT_TRUE(whole.FDataReceived);
  // Every split point, including ones inside a type string or inside the identity frame, must give
  // the same Params as a single call.
  for (size_t cut = 1; cut < answer.size(); ++cut) {
    TDeviceTypeParser p;
    p.AddData(answer.substr(0, cut));
    p.AddData(answer.substr(cut));
    EXPECT_EQ(p.Params, whole.Params) << "cut at " << cut;
  }
  TDeviceTypeParser bytes;
  // The extreme split: one byte per call.
  for (char c : answer) bytes.AddData(std::string(1, c));
  EXPECT_EQ(bytes.Params, whole.Params);
}

// Identity bytes that are upper-case letters on the wire: folding the buffer
// the frames are read from would change them.
TEST(DeviceTypeParser, IdentityIsReadFromTheUnfoldedBytes) {
  // Each byte is an upper-case letter XORed with another character, chosen so that the frame
  // carries "ABZQM" at offsets 3 to 7, as the assertion checks.
  const std::array<uint8_t, 5> pid{'A' ^ 'P', 'B' ^ 'v', 'Z' ^ 'P', 'Q' ^ 'a', 'M' ^ 'd'};
  const std::string frame = IdentityFrame(pid);
  ASSERT_EQ(frame.substr(3, 5), "ABZQM");
  TDeviceTypeParser p;
  p.AddData(Times("ZPadBT", 3) + frame + kTail);
  ASSERT_TRUE(p.FPIDReceived);
  EXPECT_EQ(p.Params.DeviceID, pid);
  EXPECT_EQ(p.Params.UniqueID, "11340A3029");
  EXPECT_EQ(p.Params.DeviceName, "ZPad BT");
}

TEST(DeviceTypeParser, TheFirstNonZeroIdentityCounts) {
  TDeviceTypeParser p;
  p.AddData(Times("ZPadUSB", 3) + kTail);
  EXPECT_FALSE(p.FPIDReceived);
  // An identity frame of five zero bytes is not taken. Only the non-zero frame after it sets
  // FPIDReceived and completes the data.
  p.AddData(IdentityFrame({0, 0, 0, 0, 0}) + kTail);
  EXPECT_FALSE(p.FPIDReceived);
  p.AddData(IdentityFrame(kPid) + kTail);
  EXPECT_TRUE(p.FPIDReceived);
  EXPECT_EQ(p.Params.DeviceID, kPid);
  EXPECT_TRUE(p.FDataReceived);
}

TEST(DeviceTypeParser, BlockIdentityAndTheKQClock) {
  // A header, then the block twelve bytes after it; no clock marks a KQ pad.
  TDeviceTypeParser p;
  p.AddData(Times("ZPadUSB", 3) + kTail);
  // The final true builds the block without a clock. With a ZPad type string before it, this names
  // the pad "KQ Pad USB".
  p.AddData(FirmwareFrame() + ClockBlock(kPid, 0, 0, 0, 0, 0, 0, true) + kTail);
  EXPECT_TRUE(p.FFirmwareFrameReceived);
  ASSERT_TRUE(p.FDataReceived);
  EXPECT_EQ(p.Params.DeviceID, kPid);
  EXPECT_EQ(p.Params.DeviceName, "KQ Pad USB");
}

TEST(DeviceTypeParser, TwoThousandFortyEightBytesWithoutIdentity) {
  TDeviceTypeParser p;
  p.AddData(Times("ZPadUSB", 3) + kTail);
  // 24 type characters, plus the 12-byte tail, plus 2008 filler bytes make 2044 bytes, still below
  // 2048, so the identity is still awaited.
  p.AddData(std::string(2048 - 40, '-'));
  EXPECT_FALSE(p.FPIDReceived);
  // The extra 60 bytes bring the total to 2104. The parser stops waiting and forms the name
  // without an identity, so UniqueID stays empty.
  p.AddData(std::string(60, '-'));
  EXPECT_TRUE(p.FPIDReceived);
  EXPECT_TRUE(p.FDataReceived);
  EXPECT_EQ(p.Params.DeviceName, "ZPad USB");
  EXPECT_TRUE(p.Params.UniqueID.empty());
}

TEST(DeviceTypeParser, StopFormsTheNameFromWhatWasSeen) {
  TDeviceTypeParser p;
  // Only an OEM marker arrives and no type string, so no name is formed until Stop.
  p.AddData(FirmwareFrame() + "pennaoems" + kTail);
  EXPECT_TRUE(p.FFirmwareFrameReceived);
  EXPECT_FALSE(p.FDataReceived);
  p.Stop();
  EXPECT_TRUE(p.FDataReceived);
  EXPECT_EQ(p.Params.DeviceName, "oradRPad / oradPad");
  // Without a type string nothing else settles: family, version and display are not named.
  TDeviceTypeParser oem;
  oem.AddData(FirmwareFrame() + Times("PennaOEMS LCD * V4.1", 3) + kTail);
  oem.Stop();
  EXPECT_EQ(oem.Params.DeviceName, "oradRPad / oradPad");
  // Clear drops the flags and the received bytes, so the parser can be reused.
  p.Clear();
  EXPECT_FALSE(p.FDataReceived);
  EXPECT_TRUE(p.Received().empty());
}

TEST(DeviceTypeParser, NeverThrowsOnNoise) {
  TDeviceTypeParser p;
  std::string noise;
  // Because 131 is odd, (i*131+7) & 0xFF visits every byte value in each run of 256 steps. The
  // noise is fixed, so any failure can be reproduced.
  for (int i = 0; i < 5000; ++i) noise.push_back(char((i * 131 + 7) & 0xFF));
  EXPECT_NO_THROW(p.AddData(noise));
  EXPECT_NO_THROW(p.Stop());
}

}  // namespace
}  // namespace pvpad
