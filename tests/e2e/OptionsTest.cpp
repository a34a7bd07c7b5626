// Driver options as a host uses them, through dlopen of an installed copy of
// the library: stored values, the configured pad's dimensions, what survives
// FinalizeDLL, and the device-name rows a host adds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HostText.h"
#include "InstalledLibrary.h"
#include "PVPad.h"
#include "TestEnvironment.h"
#include "model/ModelTable.h"

namespace pvpad::e2e {
namespace {

// The settings string of a HID pad of that kind, as the configuration writes it.
std::string HidSettings(TDeviceKind kind) {
  // The model's VID and PID are written as four upper-case hex digits each, so a VID of 0x56A
  // becomes "056A/". An unknown kind gives an empty string.
  const auto model = FindModelByKind(kind);
  if (!model) return "";
  char ids[32];
  std::snprintf(ids, sizeof ids, "%04X/%04X/0000/", unsigned(model->DefaultVid), unsigned(model->ProductId));
  return std::string("000000000000000001HID: Pad (") + ids + ")";
}

const std::string kWintab = "000000000000000003Wintab: Tablet";
const std::string kSerial = "001002003004005001Pennavox signature device";

// Each test runs with its working directory in a fresh temporary folder and a freshly loaded
// library, and ends with FinalizeDLL(1) before the old directory is restored; lib_ is declared
// after oldCwd_, so it is destroyed first.
class OptionsE2E : public testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(test::MakeTempFolder("cwd"));
    lib_.Load();
  }
  void TearDown() override {
    Finalize(1);
    std::filesystem::current_path(oldCwd_);
  }

  // Each wrapper looks up the exported symbol by name on every call and takes its type from the
  // declaration in PVPad.h, so a signature that drifts from the header fails to compile.
  void SetLong(uint32_t id, intptr_t value) { lib_.Function<decltype(&::SetDriverLong)>("SetDriverLong")(id, value); }
  intptr_t GetLong(uint32_t id) { return lib_.Function<decltype(&::GetDriverLong)>("GetDriverLong")(id); }
  void SetString(uint32_t id, const std::string& value) {
    lib_.Function<decltype(&::SetDriverString)>("SetDriverString")(id, value.c_str());
  }
  std::string GetString(uint32_t id) {
    test::Text t{};
    lib_.Function<decltype(&::GetDriverString)>("GetDriverString")(id, t.data());
    return test::Str(t.data());
  }
  // The text is passed in the library's short-string form, with a null second argument.
  PVBool SetPadSettings(const std::string& settings) {
    test::Text t = test::Short(settings);
    return lib_.Function<decltype(&::setPadSettings)>("setPadSettings")(t.data(), nullptr);
  }
  void Finalize(PVBool wait) { lib_.Function<decltype(&::FinalizeDLL)>("FinalizeDLL")(wait); }

  std::filesystem::path oldCwd_;
  TInstalledLibrary lib_;
};

TEST_F(OptionsE2E, StoredValuesReadBackOrReadZero) {
  struct Case {
    uint32_t id;
    intptr_t set;
    intptr_t read;
  };
  const Case cases[] = {
      {7, 5, 0},    {8, -3, 0},  {9, 1, 0},                          // stored, not read
      {10, 123, 123}, {11, -7, -7}, {12, INT32_MIN, INT32_MIN},     // read back
      {13, 9, 0},   {53, 9, 0},  {54, 9, 0},                         // ignored
      {47, 0, 0},   {47, 1, 0},  {47, 2, 0},  {47, 3, 0},            // reads the smoothed signature's height: none
  };
  // Each case sets its id and reads it straight back, so a row sees only the values written by
  // earlier rows.
  for (const Case& c : cases) {
    SetLong(c.id, c.set);
    EXPECT_EQ(GetLong(c.id), c.read) << "id " << c.id << " set " << c.set;
  }
  // A later value replaces an earlier one.
  SetLong(10, 0);
  EXPECT_EQ(GetLong(10), 0);
  // Id 11 still holds -7, so writing id 10 leaves its neighbour alone.
  EXPECT_EQ(GetLong(11), -7);
}

TEST_F(OptionsE2E, DimensionsOfTheConfiguredPad) {
  struct Case {
    std::string settings;
    std::array<intptr_t, 8> values;  // ids 14 to 21
  };
  // Each row lists ids 14 to 21 in order; for example, "Pennavox V3" gives id 16 = 3450. The empty
  // settings string gives the same values as the "no pad" row.
  const Case cases[] = {
      {"000000000000000001no pad", {0, 0, 4443, 3332, 1, 1, 0, 0}},
      {"", {0, 0, 4443, 3332, 1, 1, 0, 0}},
      {"001002003004005001Pennavox V3", {700, 1100, 3450, 3100, 860, 920, 320, 240}},
      {"001002003004005001Pennavox", {40, 810, 4040, 3300, 1092, 1102, 0, 0}},
      {kWintab, {0, 0, 4040, 3300, 1, 1, 0, 0}},
      {HidSettings(dkVireoGlyphV3), {0, 0, 3098, 825, 800, 800, 240, 64}},
      {HidSettings(dkVireoGlyphRoamix), {0, 0, 4095, 3099, 1095, 1095, 320, 181}},
      {HidSettings(dkVireoGlyphPurevon), {0, 0, 4443, 3332, 1000, 1000, 480, 272}},
      {HidSettings(dkVireoGlyphVintor), {0, 0, 3780, 1005, 1000, 1000, 320, 85}},
  };
  for (const Case& c : cases) {
    // setPadSettings returns 1 for every row, even the empty and "no pad" ones.
    ASSERT_EQ(SetPadSettings(c.settings), 1) << c.settings;
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(GetLong(14 + i), c.values[i]) << c.settings << ", id " << 14 + i;
  }
}

TEST_F(OptionsE2E, ReadOnlyIdsIgnoreWrites) {
  // Wintab is configured so that its fixed values can be compared after the writes: id 16 = 4040
  // and id 20 = 0, the same as the Wintab row of the dimensions table.
  ASSERT_EQ(SetPadSettings(kWintab), 1);
  for (uint32_t id = 14; id <= 21; ++id) SetLong(id, 77);
  EXPECT_EQ(GetLong(16), 4040);
  EXPECT_EQ(GetLong(20), 0);
  SetLong(32, 1);
  EXPECT_EQ(GetLong(32), 0) << "no new data without a capture";
  EXPECT_EQ(GetLong(48), 0);
  EXPECT_EQ(GetLong(55), 0);
}

// 55 and 48 during a capture: SerialCaptureTest; the allowed key hashes
// across a restart: HidAdmissionTest.

TEST_F(OptionsE2E, HostValuesSurviveFinalize) {
  auto setOptions = lib_.Function<decltype(&::SetDriverOptions)>("SetDriverOptions");
  // These two arguments read back as ids 0 and 1.
  setOptions(0x8010, 0x1234);
  const std::vector<std::pair<uint32_t, intptr_t>> values = {
      {5, 4321}, {6, 5}, {10, 11}, {11, -12}, {12, 13}, {26, 1}, {27, 270},
      {28, 0x5000}, {29, 1}, {31, 0x00FF00}, {36, 0x6000}, {37, -1}, {45, 0x7000},
  };
  for (const auto& [id, value] : values) SetLong(id, value);
  SetString(4, "document text");
  // FinalizeDLL(0) and then FinalizeDLL(1) run one after the other on the same library, and every
  // value is checked after each, so the values must survive two shut-downs.
  for (PVBool wait : {PVBool{0}, PVBool{1}}) {
    Finalize(wait);
    EXPECT_EQ(GetLong(0), 0x8010) << int(wait);
    EXPECT_EQ(GetLong(1), 0x1234) << int(wait);
    for (const auto& [id, value] : values) EXPECT_EQ(GetLong(id), value) << "id " << id << " after FinalizeDLL(" << int(wait) << ")";
    EXPECT_EQ(GetString(4), "document text") << int(wait);
  }
}

TEST_F(OptionsE2E, AllowedKindsSurviveFinalizeUntilCleared) {
  SetLong(22, 1);  // serial pads only
  ASSERT_EQ(SetPadSettings(kWintab), 1);
  EXPECT_EQ(GetString(0), "no pad");
  ASSERT_EQ(SetPadSettings(kSerial), 1);
  EXPECT_EQ(GetString(0), "Pennavox signature device");
  for (PVBool wait : {PVBool{0}, PVBool{1}}) {
    Finalize(wait);
    // With only serial pads allowed, the Wintab settings are still accepted (return 1) but give
    // the name "no pad".
    ASSERT_EQ(SetPadSettings(kWintab), 1);
    EXPECT_EQ(GetString(0), "no pad") << "after FinalizeDLL(" << int(wait) << ")";
  }
  SetLong(22, 4);  // kinds add up
  ASSERT_EQ(SetPadSettings(kWintab), 1);
  EXPECT_EQ(GetString(0), "Wintab");
  SetLong(22, 18);  // no kind: nothing changes
  // Settings with the "...002" prefix are still refused after this shut-down, so the earlier value
  // (1 plus 4) is kept.
  Finalize(0);
  ASSERT_EQ(SetPadSettings("000000000000000002Wintab: Interlink"), 1);
  EXPECT_EQ(GetString(0), "no pad");
  // After -1 and a shut-down, Wintab is named again.
  SetLong(22, -1);
  Finalize(1);
  ASSERT_EQ(SetPadSettings(kWintab), 1);
  EXPECT_EQ(GetString(0), "Wintab");
}

TEST_F(OptionsE2E, DeviceNameRowsStopWhenTheTableIsFull) {
  // The table holds 64 rows, four of them built in.
  for (int i = 0; i < 60; ++i) SetString(7, "1,2,row");
  EXPECT_EQ(CountLines(lib_.LogLines(), "SetDriverString: device-name table full, \"3,4,row 65\" ignored."), 0);
  SetString(7, "3,4,row 65");
  // The test expects no "table full" line for this text, so text without a comma is turned away
  // before the table is checked.
  SetString(7, "no comma");
  const auto lines = lib_.LogLines();
  EXPECT_EQ(CountLines(lines, "SetDriverString: device-name table full, \"3,4,row 65\" ignored."), 1);
  EXPECT_EQ(CountLines(lines, "SetDriverString: device-name table full, \"no comma\" ignored."), 0);
}

}  // namespace
}  // namespace pvpad::e2e
