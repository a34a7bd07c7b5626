/*
 * LoadWith writes the pads text to pads.ini in a fresh temporary folder and points
 * PVPADCOM_VIRTUAL at it. It then builds TPvPadCom on the built library and opens the same file a
 * second time, looking up the PvVirtual* control entries as function-pointer members. Tests must
 * call LoadWith before using any member. TearDown releases the wrapper, then the control handle,
 * then the variable. Enumerate walks the wrapper's device enumeration until it returns 0.
 */
#pragma once
// Loads the built pad-communication library through TPvPadCom against virtual
// pads written to a temporary file, and reaches the library's control API
// through a second dlopen of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "TestEnvironment.h"
#include "bindings/PvPadCom.h"
#include "platform/DynamicLibrary.h"

namespace pvpad::test {

inline std::string PadComPath() { return std::string(PVPAD_BUILD_LIB_DIR) + "/libpvPadCom.so"; }
// A build variant under "variants/".
inline std::string PadComWithoutStatisticsPath() {
  return std::string(PVPAD_BUILD_LIB_DIR) + "/variants/libpvPadCom_nostats.so";
}

// Two pads: a single-interface V3 and a two-interface model.
inline constexpr const char* kTwoPads =
    "[hid first]\n"
    "kind = vireoGlyph V3\n"
    "serial = 123456789\n"
    "release = 0x0215\n"
    "\n"
    "[serial other]\n"
    "port = ignored by the HID pads\n"
    "\n"
    "[hid second]\n"
    "kind = vireoGlyph Roamix\n"
    "serial = RX0000042\n"
    "vendor = Pennavox GmbH\n"
    "interfaces = 2\n";

class PadComFixture : public ::testing::Test {
 protected:
  using TLoad = uint32_t (*)(const char*);
  using TInput = uint32_t (*)(uint32_t, uint32_t, const uint8_t*, uint32_t);
  using TDelay = uint32_t (*)(uint32_t, uint32_t);
  using TFault = uint32_t (*)(uint32_t, uint32_t, uint32_t);
  using TGetCommand = uint32_t (*)(uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t*, uint64_t*);
  using TCount = uint32_t (*)(uint32_t, uint32_t*);
  using TSetSerial = uint32_t (*)(uint32_t, const char*);
  using TSetClock = uint32_t (*)(uint32_t, int64_t, uint32_t);

  // setenv comes before the TPvPadCom construction, so the variable is already set when the
  // library is loaded.
  void LoadWith(const std::string& pads) {
    folder_ = MakeTempFolder("padcom");
    const std::string file = folder_ + "/pads.ini";
    std::ofstream(file) << pads;
    setenv("PVPADCOM_VIRTUAL", file.c_str(), 1);
    padCom_ = std::make_unique<TPvPadCom>(TLoggingCallBackProcedure{}, PadComPath());
    control_ = platform::DynamicLibrary::Open(PadComPath());
    // A failed open makes ASSERT_TRUE leave only LoadWith, with every entry pointer left null; the
    // calling test keeps running.
    ASSERT_TRUE(control_);
    // A missing name records a non-fatal failure in Fn and stores null.
    load = Fn<TLoad>("PvVirtualLoad");
    input = Fn<TInput>("PvVirtualInputReport");
    delay = Fn<TDelay>("PvVirtualSetAnswerDelay");
    fault = Fn<TFault>("PvVirtualInjectFault");
    getCommand = Fn<TGetCommand>("PvVirtualGetCommand");
    commandCount = Fn<TCount>("PvVirtualCommandCount");
    setSerial = Fn<TSetSerial>("PvVirtualSetSerial");
    setClock = Fn<TSetClock>("PvVirtualSetClock");
  }
  // Unsetting the variable keeps the pads file from reaching later tests in the same process.
  void TearDown() override {
    padCom_.reset();
    control_.reset();
    unsetenv("PVPADCOM_VIRTUAL");
  }
  template <class F>
  F Fn(const char* name) {
    // Dereferences control_, so this is valid only after LoadWith has opened it.
    void* address = control_->Symbol(name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F>(address);
  }
  // Handles in enumeration order.
  std::vector<uint32_t> Enumerate() {
    std::vector<uint32_t> handles;
    // A handle of 0 ends the walk and is never collected; no handles gives an empty vector.
    for (uint32_t h = padCom_->EnumerateDevicesStart(); h != 0; h = padCom_->EnumerateDevicesNext())
      handles.push_back(h);
    return handles;
  }

  std::string folder_;
  std::unique_ptr<TPvPadCom> padCom_;
  std::unique_ptr<platform::DynamicLibrary> control_;
  // Each entry stays null until LoadWith fetches it.
  TLoad load = nullptr;
  TInput input = nullptr;
  TDelay delay = nullptr;
  TFault fault = nullptr;
  TGetCommand getCommand = nullptr;
  TCount commandCount = nullptr;
  TSetSerial setSerial = nullptr;
  TSetClock setClock = nullptr;
};

}  // namespace pvpad::test
