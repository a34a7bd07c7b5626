// The identification device against the virtual serial pad of every family.
#include <gtest/gtest.h>

#include <chrono>

#include "devices/serial/SerialDevice.h"
#include "devices/serial/SerialPortComponent.h"
#include "model/PID.h"
#include "serial/VirtualSerialPad.h"

namespace pvpad {
namespace {

using namespace std::chrono_literals;

// One instance per pad family returned by NamedTypes, each run against its own virtual pad.
class SerialDeviceFamily : public ::testing::TestWithParam<virt::SerialPadType> {};

TEST_P(SerialDeviceFamily, OpenProbeAndWaitForID) {
  const virt::SerialPadType& type = GetParam();
  virt::VirtualSerialPadOptions options;
  options.Type = type;
  // The pad's number and the TSerialDevice number must match; each test uses a different one (230,
  // 231, 232) so their ports do not meet.
  options.ComNumber = 230;
  options.AnswerDelay = 5ms;
  virt::VirtualSerialPad pad(options);
  std::string error;
  ASSERT_TRUE(pad.Start(&error)) << error;

  TSerialDevice device(230);
  ASSERT_TRUE(device.Open());
  // With no stop event the wait ends only through the pad's answer, which comes after the 5 ms
  // delay set above.
  EXPECT_EQ(device.WaitForID(nullptr), dwrOk) << type.Name;
  const TDeviceParams params = device.Params();
  EXPECT_EQ(params.DeviceName, type.ExpectedName) << type.Name;
  EXPECT_EQ(params.HasID, type.HasIdentity) << type.Name;
  if (type.HasIdentity) {
    EXPECT_EQ(params.UniqueID, "123456781A") << type.Name;
  }
  EXPECT_FALSE(device.Suspicious());
  device.Close();
  // The close sequence ends with "*".
  ASSERT_TRUE(pad.WaitForReceived(1, 5s));
  // Read only after the wait above, since the close sequence reaches the pad after Close returns.
  const auto received = pad.Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), '*');
  EXPECT_TRUE(pad.WaitForCloses(1, 5s));
}

// Only types with an expected name are tested, since the test compares the device name against it.
std::vector<virt::SerialPadType> NamedTypes() {
  std::vector<virt::SerialPadType> out;
  for (const auto& t : virt::SerialPadTypes())
    if (!t.ExpectedName.empty()) out.push_back(t);
  return out;
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, SerialDeviceFamily, ::testing::ValuesIn(NamedTypes()),
                         [](const auto& info) {
                           // Test names take the family name with each hyphen turned into an
                           // underscore, as gtest parameter names allow only letters, digits and
                           // underscores.
                           std::string n = info.param.Name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(SerialDevice, StopEventEndsTheWait) {
  virt::VirtualSerialPadOptions options;
  options.ComNumber = 231;
  options.AnswerDelay = 60s;  // silent for the test's length
  virt::VirtualSerialPad pad(options);
  ASSERT_TRUE(pad.Start());
  TSerialDevice device(231);
  ASSERT_TRUE(device.Open());
  platform::Event stop{true, true};
  // The stop event given here ends both waits with dwrTerminated instead of waiting on the silent
  // pad.
  EXPECT_EQ(device.WaitForID(&stop), dwrTerminated);
  EXPECT_EQ(device.WaitForData(&stop), dwrTerminated);
  device.Close();
}

TEST(SerialDevice, APortThatDoesNotOpen) {
  TSerialDevice device(232);  // nothing maps it
  // Open reports false for a number with no pad behind it.
  EXPECT_FALSE(device.Open());
}

}  // namespace
}  // namespace pvpad
