// The device-resource cache and the run-time values of the pads with a
// transfer RAM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "devices/display/DeviceResources.h"

namespace pvpad::test {
namespace {

// Each test gets a fresh temporary folder with a holder rooted in it.
class DeviceResources : public ::testing::Test {
 protected:
  std::string folder_ = MakeTempFolder("resources");
  TDeviceResourcesHolder holder_{folder_};
};

// Kinds 10 to 12 map to TP, 13 to G7, 14 and 15 to G8, and 16 and 17 to G9. Letters, digits, '_'
// and '-' stay as they are, and every other byte becomes % plus two uppercase hex digits, so '/'
// gives %2F and '.' gives %2E. An empty serial leaves two hyphens.
TEST_F(DeviceResources, FileNamesByModelGroupWithTheSerialEncoded) {
  const struct {
    int kind;
    std::string serial, expected;
  } cases[] = {
      {13, "123", "G7-123-SignInfoBg.img"},
      {10, "123", "TP-123-SignInfoBg.img"},
      {12, "A_b-9", "TP-A_b-9-SignInfoBg.img"},
      {14, "x", "G8-x-SignInfoBg.img"},
      {15, "x", "G8-x-SignInfoBg.img"},
      {16, "x", "G9-x-SignInfoBg.img"},
      {17, "a/../b", "G9-a%2F%2E%2E%2Fb-SignInfoBg.img"},
      {11, "S 1\t", "TP-S%201%09-SignInfoBg.img"},
      {11, "\xE4\xFF", "TP-%E4%FF-SignInfoBg.img"},
      {11, "", "TP--SignInfoBg.img"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(holder_.BuildFileName(c.kind, c.serial, "SignInfoBg.img"), folder_ + "/" + c.expected) << c.serial;
  // A resource name that could leave the folder is encoded as well.
  EXPECT_EQ(holder_.BuildFileName(11, "1", "../x"), folder_ + "/TP-1-%2E%2E%2Fx");
  // Each of these kinds makes all three calls throw, not just the name builder.
  for (int kind : {0, 1, 6, 9, 18, -1}) {
    EXPECT_THROW(holder_.BuildFileName(kind, "1", "SignInfoBg.img"), std::runtime_error) << kind;
    std::string data;
    EXPECT_THROW(holder_.GetResource(kind, "1", "SignInfoBg.img", data), std::runtime_error) << kind;
    EXPECT_THROW(holder_.AddResource(kind, "1", "SignInfoBg.img", "x"), std::runtime_error) << kind;
  }
}

// Before anything is added the lookup fails. The optional id is stored with the bytes, and the
// data holds embedded 0 and 0xFF bytes.
TEST_F(DeviceResources, CopiesAreWrittenPrivatelyAndReadBack) {
  std::string data;
  EXPECT_FALSE(holder_.GetResource(11, "1", "SignInfoBg.img", data));
  const std::string bytes("\0\1\2binary\xFF", 10);
  uint32_t id = 0xA1B2C3D4;
  holder_.AddResource(11, "a/../b", "SignInfoBg.img", bytes, &id);
  uint32_t readId = 0;
  bool hasId = false;
  ASSERT_TRUE(holder_.GetResource(11, "a/../b", "SignInfoBg.img", data, &readId, &hasId));
  EXPECT_EQ(data, bytes);
  EXPECT_TRUE(hasId);
  EXPECT_EQ(readId, id);
  // Nothing beside the folder, and only the owner reads the copy.
  const std::string file = holder_.BuildFileName(11, "a/../b", "SignInfoBg.img");
  // The encoded serial keeps the file directly in the folder, and it is created readable and
  // writable by its owner only.
  EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder_));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A copy without an id replaces the old one's id.
  holder_.AddResource(11, "a/../b", "SignInfoBg.img", "new");
  ASSERT_TRUE(holder_.GetResource(11, "a/../b", "SignInfoBg.img", data, &readId, &hasId));
  EXPECT_EQ(data, "new");
  EXPECT_FALSE(hasId);
}

// Files from outside: a FIFO, a folder and a file over 16 MiB are no copies.
TEST_F(DeviceResources, OnlyRegularFilesOfBoundedSizeAreRead) {
  std::string data;
  // The FIFO has no writer, so the lookup must refuse it without opening it for reading, or the
  // test would hang.
  const std::string fifo = holder_.BuildFileName(11, "fifo", "SignInfoBg.img");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(holder_.GetResource(11, "fifo", "SignInfoBg.img", data));
  std::filesystem::create_directory(holder_.BuildFileName(11, "dir", "SignInfoBg.img"));
  EXPECT_FALSE(holder_.GetResource(11, "dir", "SignInfoBg.img", data));
  const std::string big = holder_.BuildFileName(11, "big", "SignInfoBg.img");
  { std::ofstream create(big); }
  // One byte over kMaxResourceSize.
  std::filesystem::resize_file(big, TDeviceResourcesHolder::kMaxResourceSize + 1);
  EXPECT_FALSE(holder_.GetResource(11, "big", "SignInfoBg.img", data));
  // A refused read leaves data untouched, which stays empty here.
  EXPECT_TRUE(data.empty());
}

// Kinds 13 and 9 have no default pictures. For 10 and 15 the foreground does not depend on the
// language, unknown codes included, and the backgrounds are shared within the TP and G8 groups.
TEST_F(DeviceResources, DefaultPicturesByModelGroupInEnglish) {
  EXPECT_EQ(holder_.GetDefaultBackground(13), "");
  EXPECT_EQ(holder_.GetDefaultForeground(13, "GB"), "");
  EXPECT_EQ(holder_.GetDefaultForeground(9, "GB"), "");
  const std::string tinzel = holder_.GetDefaultForeground(10, "GB");
  const std::string purevon = holder_.GetDefaultForeground(15, "GB");
  ASSERT_FALSE(tinzel.empty());
  ASSERT_FALSE(purevon.empty());
  EXPECT_NE(tinzel, purevon);
  for (const char* language : {"D", "ES", "PL", "F", "NL", "IT", "xx"}) {
    EXPECT_EQ(holder_.GetDefaultForeground(15, language), purevon) << language;
    EXPECT_EQ(holder_.GetDefaultForeground(12, language), tinzel) << language;
  }
  EXPECT_EQ(holder_.GetDefaultBackground(11), holder_.GetDefaultBackground(10));
  EXPECT_EQ(holder_.GetDefaultBackground(14), holder_.GetDefaultBackground(15));
  EXPECT_NE(holder_.GetDefaultBackground(14), holder_.GetDefaultBackground(11));
}

// The first GetParams creates a zeroed entry, and later calls with the same kind and exact serial
// return the same object. Either a different kind or a different case of serial gives a new entry.
TEST(DeviceRuntimeParams, OneEntryPerKindAndSerial) {
  TDeviceRuntimeParamsHolder holder;
  TDeviceRuntimeParams& first = holder.GetParams(dkVireoGlyphTinzelM, "S1");
  EXPECT_EQ(first.FreeRamSize, 0u);
  first.FreeRamSize = 77;
  EXPECT_EQ(&holder.GetParams(dkVireoGlyphTinzelM, "S1"), &first);
  EXPECT_NE(&holder.GetParams(dkVireoGlyphPurevon, "S1"), &first);
  EXPECT_NE(&holder.GetParams(dkVireoGlyphTinzelM, "s1"), &first) << "serials compare exactly";
  EXPECT_EQ(holder.GetParams(dkVireoGlyphTinzelM, "S1").FreeRamSize, 77u);
}

// Several threads on one holder (the thread sanitizer build watches).
TEST_F(DeviceResources, ConcurrentUseKeepsEveryCopyWhole) {
  TDeviceRuntimeParamsHolder params;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::string bytes(1000 + size_t(t), char('a' + t));
      for (int i = 0; i < 30; ++i) {
        holder_.AddResource(11, "shared", "SignInfoBg.img", bytes);
        std::string data;
        if (holder_.GetResource(11, "shared", "SignInfoBg.img", data)) {
          EXPECT_GE(data.size(), 1000u);
          EXPECT_EQ(data, std::string(data.size(), data[0]));
        }
        params.GetParams(dkVireoGlyphTinzelM, std::to_string(i % 3)).FreeRamSize = uint32_t(i);
      }
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace pvpad::test
