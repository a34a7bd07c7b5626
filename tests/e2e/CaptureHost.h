#pragma once
// A host of the installed library for the capture tests: the exports it calls
// and a virtual serial pad on a COM number of the test's own.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "InstalledLibrary.h"
#include "PVPad.h"
#include "serial/VirtualSerialPad.h"

namespace pvpad::e2e {

using namespace std::chrono_literals;

using ShortText = std::vector<unsigned char>;
inline ShortText Short(const std::string& s) {
  ShortText t(256, 0);
  t[0] = static_cast<unsigned char>(s.size());
  std::memcpy(t.data() + 1, s.data(), s.size());
  return t;
}
inline std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// "DDDDDDDDDDDDDDDPPPname": the identity as five three-digit numbers, the port, the type.
inline std::string SerialSettings(const std::array<uint8_t, 5>& id, int port, const std::string& type) {
  char head[32];
  std::snprintf(head, sizeof head, "%03u%03u%03u%03u%03u%03d", id[0], id[1], id[2], id[3], id[4], port);
  return head + type;
}

// Loaded before the members below look up their exports.
class TLoadedLibrary : public TInstalledLibrary {
 public:
  explicit TLoadedLibrary(TInstallOptions options = {}) : TInstalledLibrary(std::move(options)) { Load(); }
};

class TCaptureHost : public TLoadedLibrary {
 public:
  using TLoadedLibrary::TLoadedLibrary;

#define PVPAD_HOST_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_HOST_FN(startCapture);
  PVPAD_HOST_FN(stopCapture);
  PVPAD_HOST_FN(startRead);
  PVPAD_HOST_FN(stopRead);
  PVPAD_HOST_FN(configurePad);
  PVPAD_HOST_FN(setPadSettings);
  PVPAD_HOST_FN(framesAvailable);
  PVPAD_HOST_FN(getFrame);
  PVPAD_HOST_FN(getBioData);
  PVPAD_HOST_FN(getBioDataArray);
  PVPAD_HOST_FN(freeBioDataArray);
  PVPAD_HOST_FN(getBioDataArrayEx);
  PVPAD_HOST_FN(freeBioDataArrayEx);
  PVPAD_HOST_FN(GetBioDataString);
  PVPAD_HOST_FN(clearBioData);
  PVPAD_HOST_FN(registerCanvas);
  PVPAD_HOST_FN(unRegisterCanvas);
  PVPAD_HOST_FN(GetPVPadError);
  PVPAD_HOST_FN(SetDriverOptions);
  PVPAD_HOST_FN(GetDriverLong);
  PVPAD_HOST_FN(GetRegistryPadSettings);
  PVPAD_HOST_FN(FinalizeDLL);
  PVPAD_HOST_FN(isRedorAvailable);
#undef PVPAD_HOST_FN

  // startCapture with the settings of a pad that needs no dialog.
  bool Start(const std::string& settings, bool checkpad = true, bool useRegistry = false,
             const std::string& reserved = "") {
    ShortText r = Short(reserved), s = Short(settings);
    return startCapture(r.data(), checkpad, 0, 1, useRegistry, s.data(), 255) != 0;
  }
  bool Stop(int32_t lParam = 0) {
    PIDType pid;
    GMTStampType stamp;
    return stopCapture(&pid, &stamp, lParam) != 0;
  }
  // The identity getBioDataArrayEx gives, and the text record's "p" section
  // ("p1-2-3-4-5"), which GetBioDataString writes before its "g" section;
  // reading the text consumes the capture.
  std::array<int, 5> RecordIdentity() {
    PIDType pid{};
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrameEx* block = nullptr;
    getBioDataArrayEx(&pid, &stamp, &count, &block);
    freeBioDataArrayEx(&block);
    return {pid.bytes[0], pid.bytes[1], pid.bytes[2], pid.bytes[3], pid.bytes[4]};
  }
  std::string RecordIdentityText() {
    const std::string record = GetBioDataString();
    const size_t p = record.rfind('p'), g = record.find('g', p == std::string::npos ? 0 : p);
    return p == std::string::npos || g == std::string::npos ? record : record.substr(p, g - p);
  }
  // The record's frames as the Ex block gives them.
  std::vector<TDataFrameEx> FramesEx() {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrameEx* block = nullptr;
    getBioDataArrayEx(&pid, &stamp, &count, &block);
    std::vector<TDataFrameEx> out(block, block + (block ? count : 0));
    freeBioDataArrayEx(&block);
    return out;
  }
  std::vector<TDataFrame> Frames() {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrame* block = nullptr;
    getBioDataArray(&pid, &stamp, &count, &block);
    std::vector<TDataFrame> out(block, block + (block ? count : 0));
    freeBioDataArray(&block);
    return out;
  }
  // Waits until the record holds `count` frames (or more); false after `limit`.
  ::testing::AssertionResult WaitForFrames(size_t count, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t have = FramesEx().size();
      if (have >= count) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > end)
        return ::testing::AssertionFailure() << have << " frames arrived, " << count << " awaited";
      std::this_thread::sleep_for(10ms);
    }
  }
};

// A virtual serial pad of `type` on `com`, answering quickly; it plays what the test gives it.
inline std::unique_ptr<virt::VirtualSerialPad> StartSerialPad(const virt::SerialPadType& type, int com,
                                                              double speed = 0, bool pressure256 = false) {
  virt::VirtualSerialPadOptions options;
  options.Type = type;
  options.ComNumber = com;
  options.AnswerDelay = 5ms;
  options.Speed = speed;
  options.Pressure256 = pressure256;
  auto pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  EXPECT_TRUE(pad->Start(&error)) << error;
  return pad;
}

}  // namespace pvpad::e2e
