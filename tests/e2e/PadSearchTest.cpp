// The pad search through the installed library: startCapture confirming or
// finding the configured serial pad on any port, the pad enumeration over
// serial pads and the HID pads of the pad-communication library, the silent
// configuration, the admission list, the firmware family and the resets.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CaptureHost.h"
#include "TestEnvironment.h"
#include "platform/Registry.h"

namespace pvpad::e2e {
namespace {

// Virtual serial pads are started on fixed COM numbers, and virtual HID pads come in through the
// install options, before a TSearchHost loads the installed library. Each test then calls
// startCapture, configurePad, the enumeration, GetOEMType or ResetPvPadCom through the exports,
// and checks the returned settings string, the settings stored in the registry and the library's
// log lines. TSearchHost adds four exports and the helpers Stored, Store and Enumerate to the
// capture host. The pads must already be running when the searching call is made, and each test
// uses its own COM numbers from 210 to 227.
const std::array<uint8_t, 5> kSearchPadId{0x12, 0x34, 0x56, 0x78, 0x1A};
// In the SameTypeOtherIdentityOnTheStoredPort case, a pad of the searched type with this identity
// sits on the stored port, and startCapture must refuse it.
const std::array<uint8_t, 5> kOtherPadId{0x01, 0x02, 0x03, 0x04, 0x05};

// The defaults describe a zpad-usb pad with the searched identity that answers normally, so a case
// names only its port and what differs. A suspiciousOpens of 1 still lets the pad be found, while
// 1000 outlasts every round the search makes (three on COM219).
struct TPadSpec {
  int com;
  const char* type = "zpad-usb";
  std::array<uint8_t, 5> id = kSearchPadId;
  bool silent = false;
  int suspiciousOpens = 0;
};

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions only compile in
// functions returning void, so a failed start is recorded and the pad is still returned. The type
// lookup's result is dereferenced, so spec.type must be a name FindSerialPadType knows.
std::unique_ptr<virt::VirtualSerialPad> StartSearchPad(const TPadSpec& spec) {
  virt::VirtualSerialPadOptions options;
  options.Type = *virt::FindSerialPadType(spec.type);
  options.ComNumber = spec.com;
  options.AnswerDelay = 5ms;
  options.Speed = 0;
  options.Identity = {spec.id[0], spec.id[1], spec.id[2], spec.id[3], spec.id[4]};
  options.Silent = spec.silent;
  options.SuspiciousOpens = spec.suspiciousOpens;
  auto pad = std::make_unique<virt::VirtualSerialPad>(options);
  std::string error;
  EXPECT_TRUE(pad->Start(&error)) << error;
  return pad;
}

// The host's exports of this file beyond the capture host's.
class TSearchHost : public TCaptureHost {
 public:
  explicit TSearchHost(TInstallOptions options = {}) : TCaptureHost(std::move(options)) {}
// Declares a member of the export's own pointer type and fills it by looking the export up by
// name; members are initialised after the TCaptureHost base, so Function can already be used here.
#define PVPAD_HOST_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_HOST_FN(EnumeratePadsFirst);
  PVPAD_HOST_FN(EnumeratePadsNext);
  PVPAD_HOST_FN(GetOEMType);
  PVPAD_HOST_FN(ResetPvPadCom);
#undef PVPAD_HOST_FN

  // Returns what GetRegistryPadSettings writes into a zeroed 256-byte buffer, as the text up to
  // its terminator.
  std::string Stored() {
    ShortText stored(256, 0);
    GetRegistryPadSettings(stored.data());
    return FromShort(stored.data());
  }
  // Saves the settings with configurePad's registry-save command and capacity 255; a result other
  // than 1 makes the ASSERT return from this helper only, not from the calling test.
  void Store(const std::string& settings) {
    ShortText command = Short("registry-save"), text = Short(settings);
    ASSERT_EQ(configurePad(command.data(), 0, 0, 0, text.data(), 255), 1);
  }
  // Every string the enumeration hands out, First then Next until False.
  std::vector<std::string> Enumerate(int32_t capacity = 255) {
    std::vector<std::string> out;
    ShortText buffer(256, 0);
    for (bool more = EnumeratePadsFirst(buffer.data(), capacity) != 0; more;
         more = EnumeratePadsNext(buffer.data(), capacity) != 0)
      out.push_back(FromShort(buffer.data()));
    return out;
  }
};

// Lets lists be compared regardless of the order in which the enumeration hands them out.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The SHA-512 of the entries' bytes one after another (OpenSSL), upper-case hex.
std::string Sha512Hex(const std::string& bytes) {
  unsigned char digest[64];
  unsigned int n = 0;
  // EVP_Digest computes the whole digest in one call and sets n to its length, 64 for SHA-512.
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha512(), nullptr);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Each byte becomes two characters, high nibble first (0xA7 gives A7), so the 64 bytes give 128
  // characters.
  for (unsigned i = 0; i < n; ++i) out += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return out;
}

// One case a test, so that the cases' waits for silent ports run side by side.
struct TCheckpadCase {
  const char* name;
  std::vector<TPadSpec> pads;
  // storedPort is the port written in the settings stored before startCapture; foundPort matters
  // only when found is true.
  int storedPort;
  bool found;
  int foundPort;  // the port the rewritten string names
};

// In MovedFromCom212ToCom211 the stored settings name port 212 while the pad runs on 211, so
// startCapture must find it on 211 and rewrite both the buffer and the stored settings to name
// 211. In FoundBesideASilentPort the stored port 218 is silent, and the pad on 217 is taken
// instead.
const TCheckpadCase kCheckpadCases[] = {
    {"PadOnItsOwnPort", {{.com = 210}}, 210, true, 210},
    {"MovedFromCom212ToCom211", {{.com = 211}}, 212, true, 211},
    {"SameTypeOtherIdentityOnTheStoredPort", {{.com = 213, .id = kOtherPadId}}, 213, false, 0},
    {"ASilentPort", {{.com = 214, .silent = true}}, 214, false, 0},
    {"SuspiciousOnce", {{.com = 215, .suspiciousOpens = 1}}, 215, true, 215},
    {"SuspiciousAlways", {{.com = 216, .suspiciousOpens = 1000}}, 216, false, 0},
    {"FoundBesideASilentPort", {{.com = 217}, {.com = 218, .silent = true}}, 218, true, 217},
};

class SerialPadSearchCheckpad : public ::testing::TestWithParam<TCheckpadCase> {};

TEST_P(SerialPadSearchCheckpad, FindsOrRefusesThePadOfTheStoredSettings) {
  const TCheckpadCase& c = GetParam();
  TSearchHost host;
  std::vector<std::unique_ptr<virt::VirtualSerialPad>> pads;
  for (const TPadSpec& spec : c.pads) pads.push_back(StartSearchPad(spec));
  // The stored settings always name kSearchPadId, whatever identity the case's pad has.
  const std::string stored = SerialSettings(kSearchPadId, c.storedPort, "ZPad USB V3");
  host.Store(stored);
  // The buffer's own text names no pad of the test, so a find can only come from the stored
  // settings; on success startCapture overwrites the buffer with the found pad's settings.
  ShortText reserved = Short(""), buffer = Short("000000000000000001no pad");
  const bool started = host.startCapture(reserved.data(), 1, 0, 1, 1, buffer.data(), 255) != 0;
  EXPECT_EQ(started, c.found);
  if (c.found) {
    const std::string expected = SerialSettings(kSearchPadId, c.foundPort, "ZPad USB V3");
    EXPECT_EQ(FromShort(buffer.data()), expected);
    EXPECT_EQ(host.Stored(), expected);
    // Stop is called only for a capture that started.
    EXPECT_TRUE(host.Stop());
  } else {
    EXPECT_EQ(host.Stored(), stored) << "nothing found, nothing rewritten";
  }
  const auto lines = host.LogLines();
  // Extra log checks run by case name: at least three suspicious-type lines for COM216, because
  // the search tries that port over several rounds.
  if (std::string(c.name) == "SuspiciousAlways") {
    EXPECT_GE(CountLines(lines, "TPadSearchThread.Execute (COM216): suspicious device type."), 3);
  }
  if (std::string(c.name) == "FoundBesideASilentPort") {
    EXPECT_GE(FindLine(lines, "TPadSearchThread.Execute (COM218): wait result = 2"), 0)
        << "the early find ends the silent port's wait";
  }
}

// The case name becomes the test name, so each case shows up as its own test.
INSTANTIATE_TEST_SUITE_P(Cases, SerialPadSearchCheckpad, ::testing::ValuesIn(kCheckpadCases),
                         [](const ::testing::TestParamInfo<TCheckpadCase>& info) { return info.param.name; });

TEST(SerialPadSearch, APortStillSuspiciousAfterThreeRoundsIsReportedOnceAsNoPad) {
  TSearchHost host;
  // A suspiciousOpens of 1000 keeps the pad suspicious on every open the search makes.
  auto pad = StartSearchPad({.com = 219, .suspiciousOpens = 1000});
  // Without a configured pad the enumeration reports every port it probed.
  EXPECT_TRUE(host.Enumerate().empty());
  const auto lines = host.LogLines();
  // Exactly three suspicious lines and one OnDeviceFound line: the port is tried for three rounds
  // and handed on once, yet nothing reaches the enumeration's list.
  EXPECT_EQ(CountLines(lines, "TPadSearchThread.Execute (COM219): suspicious device type."), 3);
  EXPECT_EQ(CountLines(lines, "TPadSearchThread.Execute (COM219): before OnDeviceFound."), 1);
}

// Eleven sections give ten expected HID entries. The section hid v3 again repeats the kind and
// serial of hid v3 and is listed only once, while hid thriftor shares the Roamix kind but is
// listed separately as Thriftor with its vid 2AA0.
constexpr const char* kModelPads =
    "[hid v1]\nkind = vireoGlyph V1\nserial = HV1\n"
    "[hid v3]\nkind = vireoGlyph V3\nserial = HV3\n"
    "[hid v3 again]\nkind = vireoGlyph V3\nserial = HV3\n"
    "[hid m]\nkind = vireoGlyph Tinzel M\nserial = H11\n"
    "[hid m2]\nkind = vireoGlyph Tinzel M2\nserial = H12\n"
    "[hid roamix]\nkind = vireoGlyph Roamix\nserial = H13\n"
    "[hid thriftor]\nkind = vireoGlyph Roamix\nvid = 0x2AA0\nserial = HX13\n"
    "[hid purevon]\nkind = vireoGlyph Purevon\nserial = H14\n"
    "[hid plushen]\nkind = vireoGlyph Plushen\nserial = H15\n"
    "[hid vintor]\nkind = vireoGlyph Vintor\nserial = H16\n"
    "[hid vitalix]\nkind = vireoGlyph Vitalix\nserial = H17\n";

// Turns the dialog library on and hands the HID pad sections to the install; an empty folder
// leaves the install location to the default of TInstallOptions.
TInstallOptions WithHidPads(const std::string& pads, const std::string& folder = {}) {
  return TInstallOptions{.withDialogLibrary = true, .folder = folder, .virtualHidPads = pads};
}

TEST(PadEnumeration, SerialPadsAndOneHidPadPerModelEachOnce) {
  TSearchHost host(WithHidPads(kModelPads));
  auto zpad = StartSearchPad({.com = 220});
  auto orad = StartSearchPad({.com = 221, .type = "oradr-usb"});
  // The ZPad entry's leading digits are the identity bytes of kSearchPadId as three decimal digits
  // each (0x12 as 018 up to 0x1A as 026), followed by port 220. The oradR pad has zeros in place
  // of the identity, and each HID entry has zeros followed by port 001.
  const std::vector<std::string> expected{
      "018052086120026220ZPad USB V3",
      "000000000000000221oradR Pad USB",
      "000000000000000001HID: Pennavox vireoGlyph V1 (2A9E/0101/0000/HV1)",
      "000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/HV3)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Tinzel (2A9E/0211/0000/H11)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Tinzel (2A9E/0212/0000/H12)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Roamix (2A9E/0213/0000/H13)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Thriftor (2AA0/0213/0000/HX13)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Purevon (2A9E/0214/0000/H14)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Plushen (2A9E/0215/0000/H15)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Vintor (2A9E/0216/0000/H16)",
      "000000000000000001HID: Pennavox GmbH vireoGlyph Pad Vitalix-EU (2A9E/0217/0000/H17)",
  };
  EXPECT_EQ(Sorted(host.Enumerate()), Sorted(expected));
  // The list is used up: Next alone answers False.
  ShortText buffer(256, 0);
  EXPECT_EQ(host.EnumeratePadsNext(buffer.data(), 255), 0);
}

TEST(PadEnumeration, NextWithoutFirstAnswersFalseAndTheCapacityHolds) {
  TSearchHost host(WithHidPads("[hid v3]\nkind = vireoGlyph V3\nserial = HV3\n"));
  ShortText buffer(256, 0);
  // A Next before any First must answer 0 and log the False result.
  EXPECT_EQ(host.EnumeratePadsNext(buffer.data(), 255), 0);
  EXPECT_GE(FindLine(host.LogLines(), "EnumeratePad: Result = False"), 0);
  const std::vector<std::string> cut = host.Enumerate(20);
  ASSERT_EQ(cut.size(), 1u);
  // The 18 digits plus HI make up the 20 characters the capacity allows.
  EXPECT_EQ(cut[0], "000000000000000001HI");
}

TEST(PadEnumeration, APadTheAdmissionListRefusesIsNotListed) {
  const std::string folder = test::MakeTempFolder("lib");
  std::filesystem::create_directories(folder);
  // The list admits the entry hv3, and its Security value is the SHA-512 of that entry in
  // upper-case hex; the file is written in binary mode with CRLF line ends.
  std::ofstream(folder + "/DeviceList.ini", std::ios::binary)
      << "[Common]\r\nhv3\r\n[Security]\r\nValue=" << Sha512Hex("hv3") << "\r\n";
  TSearchHost host(WithHidPads("[hid a]\nkind = vireoGlyph V3\nserial = HV3\n"
                               "[hid b]\nkind = vireoGlyph V3\nserial = HV4\n",
                               folder));
  // Only the HV3 pad is listed, even though its serial is upper case and the entry lower case; the
  // HV4 pad is left out.
  EXPECT_EQ(host.Enumerate(),
            std::vector<std::string>{"000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/HV3)"});
}

TEST(PadEnumeration, AFailureInThePadLibrarysEnumerationIsLoggedAndTheSearchEnds) {
  TSearchHost host(WithHidPads("[hid a]\nkind = vireoGlyph V3\nserial = HV3\n"));
  // A first enumeration brings the pad library up, so its exports can then be reached through
  // PadCom.
  ASSERT_EQ(host.Enumerate().size(), 1u);
  using EnumerateFn = uint32_t (*)(uint32_t*);
  using InjectFn = uint32_t (*)(uint32_t, uint32_t, uint32_t);
  uint32_t device = 0;
  ASSERT_EQ(host.PadCom<EnumerateFn>("EnumerateDevicesStart")(&device), 0u);
  ASSERT_NE(device, 0u);
  // The fault is injected on the device the pad library reports first, so the next enumeration
  // fails inside the search thread.
  ASSERT_EQ(host.PadCom<InjectFn>("PvVirtualInjectFault")(device, 3 /*fail the next calls*/, 100), 0u);
  EXPECT_TRUE(host.Enumerate().empty());
  const auto lines = host.LogLines();
  const auto failure = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("TPvPadComSearchThread.Execute: exception. ") != std::string::npos &&
           l.find("injected") != std::string::npos;
  });
  ASSERT_NE(failure, lines.end());
  // After the logged exception, the search thread finishes, the wait ends and the enumeration
  // answers False, in that order.
  EXPECT_TRUE(InOrder(lines, {"TPvPadComSearchThread.Execute: running OnFinish", "TFastPadSearch.Wait: exiting",
                              "EnumeratePad: Result = False"},
                      int(failure - lines.begin())));
}

TEST(PadChoiceSilent, TakesAPadThatNeedsNoIdentityExchange) {
  struct Case {
    const char* name;
    TPadSpec pad;
    std::string pads;  // virtual HID pads
    bool viaOption;    // option 0x20 in startCapture instead of configurePad "silent"
    bool found;
    std::string settings;
  } cases[] = {
      {"serial pad without identity", {.com = 222, .type = "oradr-usb"}, "", false, true,
       "000000000000000222oradR Pad USB"},
      // Its identity frame arrives at the open: the exchange confirms it at once.
      {"serial pad with identity", {.com = 223}, "", false, true, "018052086120026223ZPad USB V3"},
      {"HID pad of the third generation", {.com = 0}, "[hid a]\nkind = vireoGlyph V3\nserial = S9\n", false, true,
       "000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/S9)"},
      {"HID pad of the first generation", {.com = 0}, "[hid a]\nkind = vireoGlyph V1\nserial = S6\n", false, false,
       ""},
      {"option 0x20 after the check missed", {.com = 224, .type = "oradr-usb"}, "", true, true,
       "000000000000000224oradR Pad USB"},
  };
  // No one presses the first-generation pad's button: its exchange ends at this limit.
  platform::Registry::WriteDword(platform::Hive::CurrentUser, "SOFTWARE\\Pennavox\\Driver", "PadIdTimeLimit", 1500);
  // Each case gets a fresh host and pad; only non-fatal checks are used, so a failing case does
  // not skip the deletion of the registry value below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without HID sections uses the default install options.
    TSearchHost host(c.pads.empty() ? TInstallOptions{} : WithHidPads(c.pads));
    std::unique_ptr<virt::VirtualSerialPad> pad;
    // A port of 0 means the case has no serial pad.
    if (c.pad.com) pad = StartSearchPad(c.pad);
    if (c.viaOption) {
      host.SetDriverOptions(0x10 | 0x20, 0);
      // The stored port is empty; the blind search finds the pad like it elsewhere.
      ShortText reserved = Short(""), buffer = Short("000000000000000225oradR Pad USB");
      EXPECT_EQ(host.startCapture(reserved.data(), 1, 0, 1, 0, buffer.data(), 255) != 0, c.found);
      EXPECT_EQ(FromShort(buffer.data()), c.settings);
      // Stop runs even when the capture did not start, and continue skips the configurePad path.
      host.Stop();
      continue;
    }
    ShortText command = Short(""), settings = Short("silent");
    // With an empty command and silent in the settings buffer, configurePad chooses a pad without
    // a dialog and writes its settings into the same buffer; the buffer is only checked when a pad
    // was expected.
    EXPECT_EQ(host.configurePad(command.data(), 0, 0, 0, settings.data(), 255) != 0, c.found);
    if (c.found) {
      EXPECT_EQ(FromShort(settings.data()), c.settings);
    }
  }
  platform::Registry::DeleteValue(platform::Hive::CurrentUser, "SOFTWARE\\Pennavox\\Driver", "PadIdTimeLimit");
}

TEST(PadOEMType, FromTheStoredPad) {
  struct Case {
    const char* name;
    const char* type;  // a serial pad on COM226, or none
    std::string stored;
    // The expected value is 2 for the signature device family, 1 for the maker's own firmware and
    // for a stored HID pad, and 0 with nothing stored.
    int32_t expected;
  } cases[] = {
      {"OEM family", "signature-usb", "000000000000000226Signature Device USB V3", 2},
      {"maker firmware", "oradr-usb", "000000000000000226oradR Pad USB", 1},
      {"HID kind", nullptr, "000000000000000001HID: Pennavox vireoGlyph V3 (2A9E/0103/0000/S1)", 1},
      {"nothing stored", nullptr, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The HID case installs no HID pads, so its 1 comes from the stored string alone.
    TSearchHost host;
    std::unique_ptr<virt::VirtualSerialPad> pad;
    // Each iteration's pad is destroyed at the end of that iteration, so COM226 is free for the
    // next one.
    if (c.type) pad = StartSearchPad({.com = 226, .type = c.type});
    host.Store(c.stored);
    EXPECT_EQ(host.GetOEMType(), c.expected);
    const bool searched = FindLine(host.LogLines(), "TFastPadSearch invoked") >= 0;
    EXPECT_EQ(searched, c.type != nullptr) << "only a serial pad is searched for";
  }
}

TEST(SerialPadOEMType, DuringASerialCaptureThePadsOwnReportCountsWithoutASearch) {
  TSearchHost host;
  auto pad = StartSearchPad({.com = 227, .type = "signature-usb"});
  const std::string settings = "000000000000000227Signature Device USB V3";
  host.SetDriverOptions(0x10 | 0x2, 0);  // no pad check: the capture opens the port at once
  ASSERT_TRUE(host.Start(settings, false));
  // The searches logged before GetOEMType are counted, so the check below sees only a search that
  // GetOEMType itself would add.
  const int searches = CountLines(host.LogLines(), "TFastPadSearch invoked");
  EXPECT_EQ(host.GetOEMType(), 2);
  EXPECT_EQ(CountLines(host.LogLines(), "TFastPadSearch invoked"), searches);
  EXPECT_TRUE(host.Stop());
}

TEST(PadResets, ThePadLibraryReloadsAndItsPadsStayListed) {
  TSearchHost host(WithHidPads("[hid a]\nkind = vireoGlyph V3\nserial = HV3\n"));
  // Before anything has started the library, the reset still answers 0 and only logs that nothing
  // was reloaded.
  EXPECT_EQ(host.ResetPvPadCom(), 0);
  EXPECT_GE(FindLine(host.LogLines(), "ResetPvPadCom: the library is not started; nothing to reload."), 0)
      << "before the first start-up nothing loads";
  // Enumerating starts the pad library, so the second reset really reloads it.
  ASSERT_EQ(host.Enumerate().size(), 1u);
  EXPECT_EQ(host.ResetPvPadCom(), 0);
  EXPECT_EQ(host.Enumerate().size(), 1u);
  // The reload must not log a creation failure.
  EXPECT_EQ(CountLines(host.LogLines(), "InitializeDLL: TPvPadCom.Create failed. "), 0);
}

}  // namespace
}  // namespace pvpad::e2e
