#pragma once
// A host of the installed library with virtual HID pads beside it: the
// pad-communication library's copy, its pads file, a stroke script, the
// exports a capture calls and the pads' control entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CaptureHost.h"
#include "HidPenScript.h"
#include "InstalledLibrary.h"
#include "PVPad.h"
#include "PadComApi.h"
#include "TestEnvironment.h"

namespace pvpad::e2e {

// One encrypted pad kind as the tests see it.
struct THidKind {
  int Kind;
  const char* ProductName;
  const char* Pid;  // as the settings string writes it
  bool WithClock;
};

inline std::ostream& operator<<(std::ostream& os, const THidKind& k) { return os << "kind " << k.Kind; }

inline std::string HidSettings(const THidKind& k, const std::string& serial = "123456789") {
  return std::string("000000000000000001HID: ") + k.ProductName + " (2A9E/" + k.Pid + "/0000/" + serial + ")";
}

inline std::string HidPadsText(const THidKind& k, const std::string& script) {
  return std::string("[hid pad]\nkind = ") + k.ProductName + "\nserial = 123456789\nrelease = 0x0215\n" +
         (script.empty() ? "" : "script = " + script + "\n");
}

// Writes the script beside the pads file before the library is installed.
inline std::string FolderWithScript(const std::string& scriptText) {
  const std::string folder = test::MakeTempFolder("hid");
  std::ofstream(folder + "/strokes.txt") << scriptText;
  return folder;
}

// Loaded before the host's members look up their exports.
class THidInstalledLibrary : public TInstalledLibrary {
 public:
  THidInstalledLibrary(const THidKind& kind, const std::string& scriptText)
      : TInstalledLibrary({.withDialogLibrary = true,
                           .folder = FolderWithScript(scriptText),
                           .virtualHidPads = HidPadsText(kind, scriptText.empty() ? "" : "strokes.txt")}) {
    Load();
  }
  // A pads file of the test's own (its scripts as "strokes.txt"); the raw pad
  // data go to PadDataFile() too.
  THidInstalledLibrary(const std::string& padsText, const std::string& scriptText)
      : TInstalledLibrary(
            {.withDialogLibrary = true, .folder = FolderWithScript(scriptText), .virtualHidPads = padsText}) {
    std::ofstream(Folder() + "/libpvpad_log.ini", std::ios::app) << "PadDataFile=" << PadDataFile() << "\n";
    Load();
  }
  std::string PadDataFile() const { return Folder() + "/paddata.log"; }
};

// The allowed key-hash lists a pad whose key hash is `own` meets, and
// whether each admits it.
struct TKeyHashListCase {
  const char* name;
  std::string list;
  bool admitted;
};
inline std::vector<TKeyHashListCase> KeyHashListCases(const std::string& own) {
  return {{"no list", "", true}, {"its own hash", own, true}, {"another pad's hash", std::string(64, 'a'), false}};
}

class THidPadHost : public THidInstalledLibrary {
 public:
  using THidInstalledLibrary::THidInstalledLibrary;

#define PVPAD_HOST_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_HOST_FN(startCapture);
  PVPAD_HOST_FN(stopCapture);
  PVPAD_HOST_FN(getBioDataArrayEx);
  PVPAD_HOST_FN(freeBioDataArrayEx);
  PVPAD_HOST_FN(GetPVPadError);
  PVPAD_HOST_FN(SetDriverOptions);
  PVPAD_HOST_FN(SetDriverBin);
  PVPAD_HOST_FN(GetDriverLong);
  PVPAD_HOST_FN(SetDriverLong);
  PVPAD_HOST_FN(GetDriverString);
  PVPAD_HOST_FN(SetDriverString);
  PVPAD_HOST_FN(setPadSettings);
  PVPAD_HOST_FN(isRedorAvailable);
  PVPAD_HOST_FN(GetDeviceClock);
  PVPAD_HOST_FN(SetDeviceClock);
  PVPAD_HOST_FN(GetDeviceFirmwareVersion);
#undef PVPAD_HOST_FN

  // Adds a hash to the allowed key hashes; "" clears the list.
  void Allow(const std::string& hash) { SetDriverString(PVPAD_SET_STRING_ALLOWED_KEY_HASH, hash.c_str()); }
  // The allowed list emptied, then only `list` in it ("": no list).
  void AllowOnly(const std::string& list) {
    Allow("");
    if (!list.empty()) Allow(list);
  }

  bool Start(const std::string& settings) {
    ShortText r = Short(""), s = Short(settings);
    return startCapture(r.data(), 1, 0, 1, 0, s.data(), 255) != 0;
  }
  bool Stop(GMTStampType* stamp = nullptr) {
    PIDType pid;
    GMTStampType own;
    return stopCapture(&pid, stamp ? stamp : &own, 0) != 0;
  }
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

  // The pad's control entries.
  uint32_t Pad(const std::string& serial = "123456789") {
    uint32_t handle = 0;
    EXPECT_EQ(PadCom<decltype(&PvVirtualFindDevice)>("PvVirtualFindDevice")(serial.c_str(), &handle), 0u);
    return handle;
  }
  bool WaitPlayback(uint32_t pad, uint32_t ms = 20000) {
    uint32_t idle = 0;
    EXPECT_EQ(PadCom<decltype(&PvVirtualWaitPlayback)>("PvVirtualWaitPlayback")(pad, ms, &idle), 0u);
    return idle != 0;
  }
  // The pad has reached its count-th hold (the time only guards a hang).
  bool WaitHold(uint32_t pad, uint32_t count = 1, uint32_t ms = 30000) {
    uint32_t reached = 0;
    EXPECT_EQ(PadCom<decltype(&PvVirtualWaitHold)>("PvVirtualWaitHold")(pad, count, ms, &reached), 0u);
    return reached != 0;
  }
  void Release(uint32_t pad, uint32_t holds = 1) { SetValue(pad, PVV_VALUE_RELEASE, holds); }
  void SetScript(uint32_t pad, const std::string& text) {
    SetData(pad, PVV_DATA_SCRIPT, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Every report the pad got (SetFeature and WriteFile), its true length
  // and bytes, oldest first.
  std::vector<std::vector<uint8_t>> Commands(uint32_t pad) {
    constexpr uint32_t kReportBytes = 65;  // report id and 64 bytes
    auto count = PadCom<decltype(&PvVirtualCommandCount)>("PvVirtualCommandCount");
    auto get = PadCom<decltype(&PvVirtualGetCommand)>("PvVirtualGetCommand");
    uint32_t n = 0;
    EXPECT_EQ(count(pad, &n), 0u);
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t i = 0; i < n; ++i) {
      std::vector<uint8_t> data(kReportBytes);
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(get(pad, i, data.data(), kReportBytes, &length, &stamp), 0u);
      data.resize(std::min(length, kReportBytes));
      out.push_back(std::move(data));
    }
    return out;
  }
  // Command and parameter of every SetFeature, oldest first.
  std::vector<std::pair<int, int>> Features(uint32_t pad) {
    auto count = PadCom<decltype(&PvVirtualCommandCount)>("PvVirtualCommandCount");
    auto get = PadCom<decltype(&PvVirtualGetCommand)>("PvVirtualGetCommand");
    auto route = PadCom<decltype(&PvVirtualGetCommandRoute)>("PvVirtualGetCommandRoute");
    uint32_t n = 0;
    EXPECT_EQ(count(pad, &n), 0u);
    std::vector<std::pair<int, int>> out;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t data[65] = {};
      uint32_t length = 0, endPoint = 0, kind = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(get(pad, i, data, sizeof data, &length, &stamp), 0u);
      EXPECT_EQ(route(pad, i, &endPoint, &kind), 0u);
      if (kind == PVV_ROUTE_FEATURE) out.emplace_back(data[1], data[2]);
    }
    return out;
  }
  std::vector<uint8_t> Data(uint32_t pad, uint32_t key) {
    auto get = PadCom<decltype(&PvVirtualGetData)>("PvVirtualGetData");
    uint32_t length = 0;
    EXPECT_EQ(get(pad, key, nullptr, 0, &length), 0u);
    std::vector<uint8_t> data(length);
    EXPECT_EQ(get(pad, key, data.data(), length, &length), 0u);
    return data;
  }
  void SetData(uint32_t pad, uint32_t key, const std::vector<uint8_t>& data) {
    EXPECT_EQ(PadCom<decltype(&PvVirtualSetData)>("PvVirtualSetData")(pad, key, data.data(),
                                                                     uint32_t(data.size())),
              0u);
  }
  void SetValue(uint32_t pad, uint32_t key, int64_t value) {
    EXPECT_EQ(PadCom<decltype(&PvVirtualSetValue)>("PvVirtualSetValue")(pad, key, value), 0u);
  }
};

// The encrypted kinds of this generation.
inline const THidKind kEncryptedKinds[] = {
    {9, "vireoGlyph V3", "0103", true},
    {13, "vireoGlyph Roamix", "0213", false},
    {16, "vireoGlyph Vintor", "0216", false},
    {17, "vireoGlyph Vitalix", "0217", false},
};

}  // namespace pvpad::e2e
