// enumPorts and checkCom through the loaded library, with virtual serial pads
// on COM numbers the test maps (the test runs map nothing else).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "InstalledLibrary.h"
#include "platform/Registry.h"
#include "serial/SerialPadTypes.h"
#include "serial/VirtualSerialPad.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;
using EnumPortsFn = void (*)(unsigned char (*)[256]);
using CheckComFn = void (*)(uint8_t, unsigned char*, int32_t);

// Reads a length-prefixed string: byte 0 holds the length and the text follows, so {3,'2','4','0'}
// gives "240"; no terminator is needed or read.
std::string Short(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Each pad answers after 5 ms. A failed Start only records a test failure and still returns the
// pad, so the caller keeps running.
std::unique_ptr<virt::VirtualSerialPad> StartPad(const virt::SerialPadType& type, int com) {
  virt::VirtualSerialPadOptions options;
  options.Type = type;
  options.ComNumber = com;
  options.AnswerDelay = 5ms;
  auto pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  EXPECT_TRUE(pad->Start(&error)) << error;
  return pad;
}

// Passes 255 as the size, which leaves room for the length byte in the 256-byte buffer. The buffer
// is zero-filled, so an answer that is never written reads as "".
std::string CheckCom(const TInstalledLibrary& lib, uint8_t port) {
  unsigned char answer[256] = {};
  lib.Function<CheckComFn>("checkCom")(port, answer, 255);
  return Short(answer);
}

TEST(SerialExports, EnumPortsListsExactlyThePortsThatOpen) {
  TInstalledLibrary lib;
  lib.Load();
  auto a = StartPad(*virt::FindSerialPadType("zpad-usb"), 240);
  auto b = StartPad(*virt::FindSerialPadType("oradr-usb"), 243);
  // COM241 is mapped to a path that cannot open, so enumPorts must leave it out of the list.
  platform::Registry::WriteString(platform::Hive::CurrentUser, "SOFTWARE\\Pennavox\\Driver\\Ports", "COM241",
                                  "/nonexistent/ttyX");
  // Holds 256 slots of 256 bytes. Filling them with 0x33 means a slot that enumPorts never writes
  // reads as 51 '3' characters instead of "0".
  auto ports = std::make_unique<unsigned char[][256]>(256);
  std::memset(ports.get(), 0x33, 256 * 256);
  lib.Function<EnumPortsFn>("enumPorts")(ports.get());
  EXPECT_EQ(Short(ports[0]), "240");
  EXPECT_EQ(Short(ports[1]), "243");
  // Every slot after the two open pads must be written as "0", including the one that COM241 would
  // otherwise take.
  for (int i = 2; i < 256; ++i) ASSERT_EQ(Short(ports[i]), "0") << i;
  platform::Registry::DeleteValue(platform::Hive::CurrentUser, "SOFTWARE\\Pennavox\\Driver\\Ports", "COM241");
}

TEST(SerialExports, CheckComNamesEachFamily) {
  TInstalledLibrary lib;
  lib.Load();
  for (const char* name : {"zpad-usb-lcd", "kq-bt", "secure-bt", "oradr-s-lcd", "signature-usb", "orad",
                           "signature-device"}) {
    const virt::SerialPadType* type = virt::FindSerialPadType(name);
    ASSERT_TRUE(type) << name;
    auto pad = StartPad(*type, 245);
    EXPECT_EQ(CheckCom(lib, 245), type->ExpectedName) << name;
    // Each family is detected with exactly one open of the port.
    EXPECT_EQ(pad->Opens(), 1) << name;
  }
}

TEST(SerialExports, CheckComWithoutAPad) {
  TInstalledLibrary lib;
  lib.Load();
  EXPECT_EQ(CheckCom(lib, 246), "no pad");  // nothing maps the port
  virt::VirtualSerialPadOptions options;
  options.ComNumber = 247;
  // A pad that never answers must end the same way as an unmapped port, after one open.
  options.AnswerDelay = 60s;  // a pad that never answers
  virt::VirtualSerialPad silent(options);
  ASSERT_TRUE(silent.Start());
  EXPECT_EQ(CheckCom(lib, 247), "no pad");
  EXPECT_EQ(silent.Opens(), 1);
}

TEST(SerialExports, CheckComRetriesASuspiciousPad) {
  TInstalledLibrary lib;
  lib.Load();
  virt::SerialPadType type = *virt::FindSerialPadType("oradr-usb");
  type.Oem = "Pennavox PennaOEMS";  // two families in one answer
  auto pad = StartPad(type, 248);
  EXPECT_EQ(CheckCom(lib, 248), "no pad");
  // Every attempt ends with the close sequence's "*": more than one came.
  const auto received = pad->Received();
  EXPECT_GE(std::count(received.begin(), received.end(), uint8_t('*')), 2);
}

}  // namespace
}  // namespace pvpad::e2e
