/*
 * Checks the settings-string codec in both directions. TParamStrParser::Parse splits a string into
 * an 18-digit head (five three-digit ID fields, then a three-digit port) and a device text,
 * derives kind, HID ids, version, LCD and OEM flags from that text, and reads an optional filter
 * tail into a kind set. DeviceParamsToParamStr writes the same layout back and escapes device text
 * so it cannot change how the string reads. The KindFilterTest fixture then drives
 * TDeviceKindFilter through registry values in two hives plus a caller list. CheckAllowed uses
 * that filter to swap disallowed settings for NoPadSettings.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "model/DeviceKindFilter.h"
#include "model/ModelTable.h"
#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Registry.h"

namespace pvpad {
namespace {

// Parses into a fresh parser and returns it by value, so a test can read fields of one parse in a
// single expression; the Parse result is dropped, and tests that need it call Parse directly.
TParamStrParser Parsed(const std::string& s) {
  TParamStrParser p;
  p.Parse(s);
  return p;
}

// The configuration window writes a tablet's settings with the port number
// the parser reads back as the same kind.
TEST(ParamStr, WintabPortOfKindRoundTrips) {
  // Each tablet-like kind has its own port 1 to 4, and the built string carries only that port and
  // a "Wintab:" text, so the parser must recover the kind from the port alone.
  const std::pair<TDeviceKind, uint8_t> ports[] = {
      {dkTabletPC, 1}, {dkInterlink, 2}, {dkWintab, 3}, {dkTopaz, 4}};
  for (const auto& [kind, port] : ports) {
    EXPECT_EQ(WintabPortOfKind(kind), port) << int(kind);
    // Fifteen zeros for the ID fields, then "00" plus one digit make the three-digit port; port 3
    // gives "000000000000000003Wintab: Tablet".
    const std::string settings = "000000000000000" + std::string("00") + char('0' + port) + "Wintab: Tablet";
    EXPECT_EQ(Parsed(settings).Params.Kind, kind) << settings;
  }
  // Kinds outside the Wintab group have no port of their own and map to 0.
  for (const TDeviceKind other : {dkNoDevice, dkPennavox, dkVireoGlyphV1, dkWacomTabletPC, dkVireoGlyphVitalix})
    EXPECT_EQ(WintabPortOfKind(other), 0) << int(other);
}

TEST(ParamStrParser, WorkedExamples) {
  {
    // The head "001002003004005" gives DeviceID {1,2,3,4,5} and UniqueID "0102030405", two digits
    // per byte; "003" is the port; "v2" and "lcd" in the text set version and LCD; the text goes
    // to DeviceTypeStr while DeviceName stays empty.
    const TParamStrParser p = Parsed("001002003004005003Signature pad v2 lcd");
    EXPECT_EQ(p.Params.Kind, dkPennavox);
    EXPECT_EQ(p.Params.DeviceID, (TPadId{1, 2, 3, 4, 5}));
    EXPECT_EQ(p.Params.UniqueID, "0102030405");
    EXPECT_EQ(p.Params.PortNumber, 3);
    EXPECT_EQ(p.Params.DeviceVersion, 2);
    EXPECT_TRUE(p.Params.HasLCD);
    EXPECT_EQ(p.Params.OEMType, 1);
    EXPECT_FALSE(p.Params.HasID);
    EXPECT_EQ(p.DeviceTypeStr, "Signature pad v2 lcd");
    EXPECT_EQ(p.Params.DeviceName, "");
  }
  {
    // All-zero ID fields give an empty UniqueID rather than a string of zeros.
    const TParamStrParser p = Parsed("000000000000000003Wintab: Tablet");
    EXPECT_EQ(p.Params.Kind, dkWintab);
    EXPECT_EQ(p.DeviceTypeStr, "Wintab: Tablet");
    EXPECT_EQ(p.Params.UniqueID, "");
  }
  {
    // The parenthesised part holds VID/PID/usage/serial in hex and is cut from DeviceTypeStr; the
    // empty serial leaves UniqueID empty, and the "TabletPC" text makes the kind dkWacomTabletPC.
    const TParamStrParser p = Parsed("000000000000000001HID: TabletPC HID (056A/00E6/0002/)");
    EXPECT_EQ(p.Params.HID_VID, 0x056Au);
    EXPECT_EQ(p.Params.HID_PID, 0x00E6u);
    EXPECT_EQ(p.Params.HID_Usage, 2u);
    EXPECT_EQ(p.Params.UniqueID, "");
    EXPECT_EQ(p.Params.Kind, dkWacomTabletPC);
    EXPECT_TRUE(p.Params.HasLCD);
    EXPECT_FALSE(p.Params.HasID);
    EXPECT_EQ(p.DeviceTypeStr, "HID: TabletPC HID");
  }
  {
    // "no pad" gives dkNoDevice, but the port is still read; without a tail the filter stays
    // empty.
    const TParamStrParser p = Parsed("000000000000000001no pad");
    EXPECT_EQ(p.Params.Kind, dkNoDevice);
    EXPECT_EQ(p.Params.PortNumber, 1);
    EXPECT_TRUE(p.Filter.Empty());
  }
  {
    // The tail is removed from FParamStr, and of its items only 6 and 9 enter the filter; 99 and x
    // are not taken.
    const TParamStrParser p = Parsed("000000000000000001no pad;filter=6,9,99,x");
    EXPECT_EQ(p.Params.Kind, dkNoDevice);
    EXPECT_EQ(p.FParamStr, "000000000000000001no pad");
    EXPECT_EQ(p.Filter, (TDeviceKindSet{6, 9}));
  }
  {
    // A string shorter than the 18-digit head fails: Parse returns false, keeps the raw text in
    // FParamStr and leaves Params at their defaults.
    TParamStrParser p;
    EXPECT_FALSE(p.Parse("12345"));
    EXPECT_EQ(p.FParamStr, "12345");
    EXPECT_EQ(p.Params, TDeviceParams{});
  }
}

TEST(ParamStrParser, KindPerString) {
  // The serial SER42 after the usage field becomes UniqueID, checked after the loop.
  const std::string model = std::string("000000000000000001HID: Pad (2A9E/") + "0213/0001/SER42)";
  struct Case {
    std::string text;
    TDeviceKind kind;
    bool hasId;
  };
  // Ports 1, 2 and 4 pick their Wintab kinds and any other port gives dkWintab, with the prefix
  // matched in any case. HID kinds come from the VID/PID pair with HasID set, unknown ids give
  // dkNoDevice, and "tabletpc" in the text wins over the ids. Serial texts give dkPennavox unless
  // they contain "No Pad"; the last case shows HasID is not set for every dkPennavox text.
  const Case cases[] = {
      {"000000000000000001Wintab: x", dkTabletPC, false},
      {"000000000000000002Wintab: x", dkInterlink, false},
      {"000000000000000004Wintab: x", dkTopaz, false},
      {"000000000000000009WINTAB: x", dkWintab, false},
      {model, dkVireoGlyphRoamix, true},
      {"000000000000000001HID: Pad (2A9D/0101/0001/)", dkVireoGlyphV1, true},
      {"000000000000000001HID: Pad (9999/0101/0001/)", dkNoDevice, false},
      {"000000000000000001HID: Tablet (2A9E/0213/0001/)", dkVireoGlyphRoamix, true},
      {"000000000000000001HID: tabletpc pen (2A9E/0213/0001/)", dkWacomTabletPC, false},
      {"000000000000000005ZPad USB", dkPennavox, true},
      {"000000000000000005KQ Pad", dkPennavox, true},
      {"000000000000000005My No Pad here", dkNoDevice, false},
      {"000000000000000005oradRPad", dkPennavox, false},
  };
  for (const Case& c : cases) {
    TParamStrParser p;
    // ASSERT rather than EXPECT, since after a failed parse the field checks would mean nothing.
    ASSERT_TRUE(p.Parse(c.text)) << c.text;
    EXPECT_EQ(p.Params.Kind, c.kind) << c.text;
    EXPECT_EQ(p.Params.HasID, c.hasId) << c.text;
  }
  const TParamStrParser m = Parsed(model);
  EXPECT_EQ(m.Params.UniqueID, "SER42");
  EXPECT_EQ(m.DeviceTypeStr, "HID: Pad");
}

TEST(ParamStrParser, SerialKeywords) {
  struct Case {
    const char* text;
    int32_t version;
    bool lcd;
    uint8_t oem;
  };
  // Version is 1 when no keyword is found; "V4 v2" yields 2, so the keywords are tried in a fixed
  // order in any case, not by where they stand. "LCD" sets HasLCD, and the "Signature Device" text
  // gives OEM type 2 where the others give 1.
  const Case cases[] = {
      {"000000000000000001pad", 1, false, 1},
      {"000000000000000001pad v3", 3, false, 1},
      {"000000000000000001pad V4 v2", 2, false, 1},  // the first of 2, 3, 4 that is there
      {"000000000000000001pad v4 LCD", 4, true, 1},
      {"000000000000000001Signature Device v3", 3, false, 2},
  };
  for (const Case& c : cases) {
    const TParamStrParser p = Parsed(c.text);
    EXPECT_EQ(p.Params.DeviceVersion, c.version) << c.text;
    EXPECT_EQ(p.Params.HasLCD, c.lcd) << c.text;
    EXPECT_EQ(p.Params.OEMType, c.oem) << c.text;
  }
}

TEST(ParamStrParser, Fields) {
  // Identity fields keep their low 8 bits; non-numbers read as 0.
  TParamStrParser p = Parsed("256999abc001-01007pad");
  EXPECT_EQ(p.Params.DeviceID, (TPadId{0, 231, 0, 1, 255}));
  EXPECT_EQ(p.Params.PortNumber, 7);
  // A non-numeric port reads as 0, and all-zero IDs again leave UniqueID empty.
  p = Parsed("000000000000000xyzpad");
  EXPECT_EQ(p.Params.PortNumber, 0);
  EXPECT_TRUE(p.Params.UniqueID.empty());
}

TEST(ParamStrParser, Tails) {
  struct Case {
    const char* text;
    TDeviceKindSet filter;
  };
  // The key "filter=" is matched in any case and its items are split at commas; an item must be a
  // whole number, and in "1,17,0,18" only 1 and 17 are taken. Other keys and an empty list give an
  // empty filter.
  const Case cases[] = {
      {"000000000000000001no pad;filter=6;x", {}},  // one item "6;x", not a number
      {"000000000000000001no pad;FILTER=1,17,0,18", {1, 17}},
      {"000000000000000001no pad;filter=", {}},
      {"000000000000000001no pad;other=6", {}},
      {"123;filter=2", {2}},  // a short string still reads its tail
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text).Filter, c.filter) << c.text;
  // The tail is cut even when the head is too short, so FParamStr holds only "123".
  TParamStrParser p;
  EXPECT_FALSE(p.Parse("123;filter=2"));
  EXPECT_EQ(p.FParamStr, "123");
}

TEST(ParamStrParser, HidPartFaults) {
  // Preset values show that a HID part without its closing ")" is not read at all: VID, PID and
  // UniqueID keep their earlier values, the kind follows those, and the text before "(" still
  // becomes DeviceTypeStr.
  TParamStrParser p;
  p.Params.HID_VID = 0x1111;
  p.Params.HID_PID = 0x2222;
  p.Params.UniqueID = "keep";
  ASSERT_TRUE(p.Parse("000000000000000001HID: Pad (2A9E/0213/0001/SN"));  // no ")"
  EXPECT_EQ(p.Params.HID_VID, 0x1111u);
  EXPECT_EQ(p.Params.HID_PID, 0x2222u);
  EXPECT_EQ(p.Params.UniqueID, "keep");
  EXPECT_TRUE(p.Params.HasLCD);
  EXPECT_EQ(p.Params.Kind, DeviceKindFromIds(0x1111, 0x2222));
  EXPECT_EQ(p.DeviceTypeStr, "HID: Pad");

  // With no "/" after the PID, the VID is still taken, but the PID reads as 0 and nothing after it
  // is read.
  TParamStrParser q;
  ASSERT_TRUE(q.Parse("000000000000000001HID: Pad (2A9E/0213)"));  // PID without its "/"
  EXPECT_EQ(q.Params.HID_VID, 0x2A9Eu);
  EXPECT_EQ(q.Params.HID_PID, 0u);
  EXPECT_EQ(q.Params.UniqueID, "");

  // A HID text with no parenthesis keeps its whole text as type and has no kind.
  TParamStrParser r;
  ASSERT_TRUE(r.Parse("000000000000000001HID: No ids"));
  EXPECT_EQ(r.DeviceTypeStr, "HID: No ids");
  EXPECT_EQ(r.Params.Kind, dkNoDevice);
}

TEST(ParamStrParser, GetMaxPressure) {
  struct Case {
    TDeviceKind kind;
    int32_t version;
    int pressure;
  };
  // dkPennavox pressure depends on version: 127 up to v2 and 255 from v3. The vireoGlyph models
  // have fixed values from 255 to 1024, and any other kind falls back to 127.
  const Case cases[] = {
      {dkPennavox, 1, 127}, {dkPennavox, 2, 127}, {dkPennavox, 3, 255}, {dkPennavox, 4, 255},
      {dkVireoGlyphV1, 1, 255}, {dkVireoGlyphV3, 1, 255}, {dkVireoGlyphTinzel, 1, 512},
      {dkVireoGlyphTinzelM2, 1, 512}, {dkVireoGlyphRoamix, 1, 512}, {dkVireoGlyphVintor, 1, 512},
      {dkVireoGlyphPurevon, 1, 1024}, {dkVireoGlyphPlushen, 1, 1024}, {dkVireoGlyphVitalix, 1, 256},
      {dkWintab, 1, 127}, {dkNoDevice, 1, 127}, {dkWacomExternal, 1, 127},
  };
  for (const Case& c : cases) {
    TParamStrParser p;
    p.Params.Kind = c.kind;
    p.Params.DeviceVersion = c.version;
    EXPECT_EQ(p.GetMaxPressure(), c.pressure) << int(c.kind);
  }
}

TEST(ParamStrParser, ClearKeepsTypeStrAndCloneCopies) {
  TParamStrParser p = Parsed("000000000000000001no pad;filter=6");
  // A second parse runs over the first, and the clone is compared against whatever state that
  // leaves.
  p.Parse("001002003004005003Signature pad v2 lcd");
  std::unique_ptr<TParamStrParser> c = p.Clone();
  EXPECT_EQ(c->Params, p.Params);
  EXPECT_EQ(c->FParamStr, p.FParamStr);
  EXPECT_EQ(c->Filter, p.Filter);
  // Clear resets Params, FParamStr and Filter but keeps DeviceTypeStr from the last parse; the
  // clone is unaffected.
  p.Clear();
  EXPECT_EQ(p.Params, TDeviceParams{});
  EXPECT_TRUE(p.FParamStr.empty());
  EXPECT_TRUE(p.Filter.Empty());
  EXPECT_EQ(p.DeviceTypeStr, "Signature pad v2 lcd");
  EXPECT_EQ(c->Params.Kind, dkPennavox);
}

// A dkPennavox serial device with ID 1..5 and the given port and name, used by the writer tests.
TDeviceParams Serial(const char* name, int32_t port) {
  TDeviceParams p;
  p.Kind = dkPennavox;
  p.DeviceID = {1, 2, 3, 4, 5};
  p.PortNumber = port;
  p.DeviceName = name;
  return p;
}

TEST(DeviceParamsToParamStr, WorkedExamplesAndForms) {
  // The writer is the inverse of the first worked parse example.
  EXPECT_EQ(DeviceParamsToParamStr(Serial("Signature pad v2 lcd", 3)), "001002003004005003Signature pad v2 lcd");
  TDeviceParams w;
  w.Kind = dkWintab;
  w.DeviceName = "Tablet";
  EXPECT_EQ(DeviceParamsToParamStr(w), "000000000000000003Wintab: Tablet");
  // The other Wintab kinds write their own port instead of PortNumber, and the result parses back
  // to the same kind.
  const std::pair<TDeviceKind, const char*> wintab[] = {
      {dkTabletPC, "001"}, {dkInterlink, "002"}, {dkTopaz, "004"}};
  for (auto [kind, port] : wintab) {
    w.Kind = kind;
    EXPECT_EQ(DeviceParamsToParamStr(w), std::string("000000000000000") + port + "Wintab: Tablet");
    EXPECT_EQ(Parsed(DeviceParamsToParamStr(w)).Params.Kind, kind);
  }
  // VID and PID are written as four uppercase hex digits and the usage as unpadded hex (0x12345
  // becomes "12345"). The "/" inside the serial survives the round trip.
  TDeviceParams h;
  h.Kind = dkVireoGlyphRoamix;
  h.DeviceName = "Pad";
  h.HID_VID = 0x2A9E;
  h.HID_PID = 0x213;
  h.HID_Usage = 0x12345;
  h.UniqueID = "SN/7";
  EXPECT_EQ(DeviceParamsToParamStr(h), "000000000000000001HID: Pad (2A9E/0213/12345/SN/7)");
  const TParamStrParser back = Parsed(DeviceParamsToParamStr(h));
  EXPECT_EQ(back.Params.Kind, dkVireoGlyphRoamix);
  EXPECT_EQ(back.Params.HID_Usage, 0x12345u);
  EXPECT_EQ(back.Params.UniqueID, "SN/7");
  // A default kind writes the 15 ID digits and the name with no port field.
  TDeviceParams none;
  none.DeviceName = "no pad";
  EXPECT_EQ(DeviceParamsToParamStr(none), "000000000000000no pad");
}

TEST(DeviceParamsToParamStr, PortOutsideThreeDigitsWritesNothing) {
  // The port must fit 0..999; outside that range the whole string is empty.
  EXPECT_EQ(DeviceParamsToParamStr(Serial("pad", 999)), "001002003004005999pad");
  EXPECT_EQ(DeviceParamsToParamStr(Serial("pad", 0)), "001002003004005000pad");
  EXPECT_EQ(DeviceParamsToParamStr(Serial("pad", 1000)), "");
  EXPECT_EQ(DeviceParamsToParamStr(Serial("pad", -1)), "");
}

// Device-reported text must not change how the string reads back.
TEST(DeviceParamsToParamStr, DeviceTextCannotSplitOrRetypeTheString) {
  struct Case {
    TDeviceKind kind;
    const char* name;
    const char* uniqueId;
    const char* written;  // the device part
  };
  // ";" and "(" become "_", while ")" stays. "No Pad", "HID:", "Wintab" and "TabletPC" get a "-"
  // inserted so they no longer match, except that the exact "no pad" stays and dkWacomTabletPC
  // keeps "TabletPC". Under dkWintab the name after the writer's own prefix keeps "hid:" and "no
  // pad" and only loses its ";".
  const Case cases[] = {
      {dkPennavox, "pad;filter=1", "", "pad_filter=1"},
      {dkPennavox, "No Pad pro", "", "No-Pad pro"},
      {dkPennavox, "no pad", "", "no pad"},  // the library's own marker stays
      {dkPennavox, "HID: pad", "", "HID- pad"},
      {dkPennavox, "Wintab pad", "", "Win-tab pad"},
      {dkVireoGlyphRoamix, "Pad (2) wintab", "a;b(c", "HID: Pad _2) win-tab (2A9E/0213/0001/a_b_c)"},
      {dkVireoGlyphRoamix, "TabletPC look", "", "HID: Tablet-PC look (2A9E/0213/0001/)"},
      {dkVireoGlyphRoamix, "Pad", "SNwintab;TabletPC", "HID: Pad (2A9E/0213/0001/SNwin-tab_Tablet-PC)"},
      {dkWacomTabletPC, "TabletPC HID", "", "HID: TabletPC HID (2A9E/0213/0001/)"},
      {dkWintab, "hid: no pad;x", "", "Wintab: hid: no pad_x"},
  };
  for (const Case& c : cases) {
    TDeviceParams p;
    p.Kind = c.kind;
    p.PortNumber = 5;
    p.DeviceName = c.name;
    p.UniqueID = c.uniqueId;
    p.HID_VID = 0x2A9E;
    p.HID_PID = 0x213;
    p.HID_Usage = 1;
    const std::string s = DeviceParamsToParamStr(p);
    // The 18-digit head must be present before substr(18) can be compared.
    ASSERT_GE(s.size(), 18u);
    EXPECT_EQ(s.substr(18), c.written) << c.name;
    const TParamStrParser back = Parsed(s);
    // Only the verbatim "no pad" reads back as dkNoDevice; every other escaped name keeps its kind
    // and adds no filter.
    const TDeviceKind expected = std::string_view(c.name) == "no pad" ? dkNoDevice : c.kind;
    EXPECT_EQ(back.Params.Kind, expected) << s;
    EXPECT_TRUE(back.Filter.Empty()) << s;
    // For HID kinds, UniqueID must read back as SettingsSafeUniqueID of the input, which is the
    // form the writer produced.
    if (HidKinds.Contains(c.kind)) {
      EXPECT_EQ(back.Params.UniqueID, SettingsSafeUniqueID(c.uniqueId)) << s;
    }
  }
  // SettingsSafeText maps ";" and "(" to "_" and leaves ")".
  EXPECT_EQ(SettingsSafeText("ab;(c)"), "ab__c)");
}

// The registry values live in the test process's own hives.
class KindFilterTest : public ::testing::Test {
 protected:
  // Both hive values are removed before and after each test, so no case sees another's setting.
  void SetUp() override { Set("", ""); }
  void TearDown() override { Set("", ""); }
  // An empty string deletes the value instead of writing an empty one; writes are asserted,
  // deletes are not checked.
  static void Set(const char* machine, const char* user) {
    using platform::Hive;
    using platform::Registry;
    const char* name = "Allowed device types";
    if (*machine)
      ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, "SOFTWARE\\Pennavox\\driver", name, machine));
    else
      Registry::DeleteValue(Hive::LocalMachine, "SOFTWARE\\Pennavox\\driver", name);
    if (*user)
      ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, "Software\\Pennavox\\driver", name, user));
    else
      Registry::DeleteValue(Hive::CurrentUser, "Software\\Pennavox\\driver", name);
  }
};

TEST_F(KindFilterTest, NamesInTheValue) {
  struct Case {
    const char* text;
    TDeviceKindSet kinds;
  };
  // Names may be split by commas, spaces or semicolons. Matching is not a plain union per word:
  // "vireoGlyph" alone yields all pad HID kinds, but next to "vireoGlyphV1" only kind 6. Lowercase
  // "wintab" and unknown words yield nothing.
  const Case cases[] = {
      {"Serial,Wintab", {1, 3, 4, 5}},
      {"vireoGlyphV1 vireoGlyph", {6}},
      {"vireoGlyph", PadHidKinds},
      {"wintab", {}},
      {"TabletPC", {2, 8}},
      {"vireoGlyphTinzel", {10, 11, 12}},
      {"vireoGlyphPurevon,vireoGlyphPlushen", {14, 15}},
      {"vireoGlyphRoamix;vireoGlyphVintor;vireoGlyphVitalix;vireoGlyphV3", {9, 13, 16, 17}},
      {"anything", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(KindsNamedBy(c.text), c.kinds) << c.text;
}

TEST_F(KindFilterTest, HivesAndCallerList) {
  struct Case {
    const char* machine;
    const char* user;
    std::vector<int> callerKinds;
    TDeviceKindSet allowed;
  };
  // An empty allowed set from the values means every kind is allowed. A non-empty caller list is
  // intersected with it, and an empty intersection allows nothing. A user value narrows the
  // machine value, but one naming no known kind is ignored.
  const Case cases[] = {
      {"", "", {}, AllDeviceKinds},
      {"Serial,Wintab", "", {}, {1, 3, 4, 5}},
      {"Serial,Wintab", "", {6}, {}},  // nothing allowed
      {"Serial,Wintab", "", {1, 6}, {1}},
      {"", "Serial", {}, {1}},
      {"wintab", "", {}, AllDeviceKinds},
      {"", "", {6, 9}, {6, 9}},
      // The user's value narrows the machine's ...
      {"Serial,Wintab", "Serial", {}, {1}},
      // ... but never widens it.
      {"Serial", "Wintab", {}, {}},
      {"vireoGlyphV1", "vireoGlyph", {}, {6}},
      {"vireoGlyph", "vireoGlyphV1", {}, {6}},
      {"Serial", "nothing known", {}, {1}},
  };
  for (const Case& c : cases) {
    Set(c.machine, c.user);
    TDeviceKindFilter f;
    for (int k : c.callerKinds) f.AddDeviceKind(k);
    // Every kind index is checked, so an extra allowed kind fails the test as well as a missing
    // one.
    for (int k = 0; k < kDeviceKindCount; ++k)
      EXPECT_EQ(f.IsAllowed(k), c.allowed.Contains(k)) << c.machine << " | " << c.user << " kind " << k;
  }
}

TEST_F(KindFilterTest, CheckAllowedAndClearRereads) {
  Set("Serial", "");
  TDeviceKindFilter f;
  // An allowed string comes back unchanged; a disallowed one is replaced by NoPadSettings.
  EXPECT_EQ(f.CheckAllowed(std::string("001002003004005003pad")), "001002003004005003pad");
  EXPECT_EQ(f.CheckAllowed(std::string("000000000000000003Wintab: T")), NoPadSettings);
  // The parser overload resets the parser in place instead of returning a string.
  TParamStrParser p = Parsed("000000000000000003Wintab: T");
  f.CheckAllowed(p);
  EXPECT_EQ(p.Params.Kind, dkNoDevice);
  EXPECT_TRUE(p.FParamStr.empty());

  // The caller list {6}, intersected with the machine's Serial kinds, leaves nothing, so even the
  // serial pad is refused.
  f.AddDeviceKind(6);
  EXPECT_EQ(f.CheckAllowed(std::string("001002003004005003pad")), NoPadSettings);
  Set("Wintab", "");
  EXPECT_FALSE(f.IsAllowed(4));  // read at creation and at Clear only
  // After Clear the filter follows the new machine value: kind 4 is in the Wintab group and 6 is
  // not.
  f.Clear();
  EXPECT_TRUE(f.IsAllowed(4));
  EXPECT_FALSE(f.IsAllowed(6));
}

// The driver option changes the process-wide filter while search threads read it.
TEST_F(KindFilterTest, ChangedWhileRead) {
  // One thread keeps reading while this one adds kinds and clears every 500 steps; the filter must
  // stay usable throughout.
  TDeviceKindFilter f;
  std::thread reader([&f] {
    for (int i = 0; i < 20000; ++i) (void)f.IsAllowed(i % kDeviceKindCount);
  });
  for (int i = 0; i < 2000; ++i) {
    f.AddDeviceKind(i % kDeviceKindCount);
    if (i % 500 == 499) f.Clear();
  }
  reader.join();
  // The last step is i = 1999, and 1999 % 500 == 499, so the loop ends on a Clear. With both hives
  // empty, only the 3 added here is allowed.
  f.AddDeviceKind(3);
  EXPECT_EQ(f.GetAllowedKinds(), (TDeviceKindSet{3}));  // the last Clear came at the end of the loop
}

}  // namespace
}  // namespace pvpad
