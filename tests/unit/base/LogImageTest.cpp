// Pictures in the log: the packed black-and-white form and bitmap files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "LogTestSupport.h"
#include "base/FileLogCore.h"
#include "platform/Bitmap.h"

namespace pvpad {
namespace {

class LogImage : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteTextFile(ini, "[Common]\nEnabled=1\nFileName=" + mainLog + "\n");
    log = std::make_unique<TFileLogCore>(true, TFileLogPaths{ini, "/opt/pv/libpvpad.so", "/usr/bin/host"});
    std::filesystem::remove(mainLog);
  }
  std::string folder = test::MakeTempFolder("log-image");
  std::string ini = folder + "/libpvpad_log.ini";
  std::string mainLog = folder + "/main.log";
  std::unique_ptr<TFileLogCore> log;
};

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
  return value;
}

TEST_F(LogImage, PackBWImageBitsRowByRowDroppingTheLastPartialByte) {
  struct Case {
    int width, height, bpp;
    std::vector<std::pair<int, int>> white;  // pixels set white; the rest stays black
    const char* packed;
  };
  const Case cases[] = {
      {10, 1, 24, {{0, 0}}, "80"},                         // two bits left over: dropped
      {10, 1, 1, {{0, 0}}, "80"},                          // the same picture in 1 bit
      {4, 4, 32, {{0, 0}, {3, 1}, {1, 2}, {2, 3}}, "8142"},  // bits counted on across rows
      {3, 3, 24, {{0, 0}, {1, 1}, {2, 2}}, "88"},           // 9 pixels: one byte, one bit dropped
      {7, 1, 24, {{0, 0}}, ""},                            // less than a byte
      {0, 0, 24, {}, ""},                                  // empty picture: the text alone
  };
  for (const Case& c : cases) {
    TBitmap image(c.width, c.height, c.bpp);
    for (auto [x, y] : c.white) image.SetPixel(x, y, 0x00FFFFFF);
    log->PackBWImage("Pic:", image);
  }
  // Any colour but black counts as set.
  TBitmap dim(8, 1, 24);
  dim.SetPixel(1, 0, 0x00010000);
  dim.SetPixel(7, 0, 0x00000001);
  log->PackBWImage(u"Dim:", dim);
  EXPECT_EQ(test::ReadLogTexts(mainLog),
            (std::vector<std::string>{"Pic:80", "Pic:80", "Pic:8142", "Pic:88", "Pic:", "Pic:", "Dim:41"}));
}

TEST_F(LogImage, SaveBitmapToFileWritesAWindowsBitmapEvenWithTheLogOff) {
  TFileLogCore off(true, TFileLogPaths{folder + "/none.ini", "/opt/pv/libpvpad.so", "/usr/bin/host"});
  ASSERT_FALSE(off.Enabled());
  TBitmap image(3, 2, 24);
  image.SetPixel(0, 0, 0x000000FF);  // red at the top left
  image.SetPixel(2, 1, 0x00FF0000);  // blue at the bottom right
  const std::string path = folder + "/picture.bmp";
  off.SaveBitmapToFile(path, image);
  const std::string bmp = test::ReadBytes(path);
  ASSERT_EQ(bmp.size(), 14u + 40u + 2u * 12u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 3u);
  EXPECT_EQ(Le32(bmp, 22), 2u);  // positive height: rows bottom-up
  EXPECT_EQ(uint8_t(bmp[28]), 24);
  // Bottom row first: blue (B,G,R = FF,00,00) last pixel; then the top row with red first.
  EXPECT_EQ(bmp.substr(54, 12), std::string("\0\0\0\0\0\0\xFF\0\0\0\0\0", 12));
  EXPECT_EQ(bmp.substr(66, 12), std::string("\0\0\xFF\0\0\0\0\0\0\0\0\0", 12));

  TBitmap mono(9, 1, 1);
  mono.SetPixel(0, 0, 0x00FFFFFF);
  off.SaveBitmapToFile(path, mono);
  const std::string bmp1 = test::ReadBytes(path);
  ASSERT_EQ(bmp1.size(), 14u + 40u + 8u + 4u);
  EXPECT_EQ(Le32(bmp1, 10), 62u);
  EXPECT_EQ(Le32(bmp1, 46), 2u);  // two palette colours: black, white
  EXPECT_EQ(Le32(bmp1, 54), 0u);
  EXPECT_EQ(Le32(bmp1, 58), 0x00FFFFFFu);
  EXPECT_EQ(uint8_t(bmp1[62]), 0x80);
}

TEST_F(LogImage, SaveBitmapToFileReportsFailure) {
  TBitmap image(2, 2, 24);
  EXPECT_THROW(log->SaveBitmapToFile(folder + "/no/such/folder/x.bmp", image), std::exception);
  EXPECT_THROW(log->SaveBitmapToFile(folder + "/empty.bmp", TBitmap()), std::exception);
}

}  // namespace
}  // namespace pvpad
