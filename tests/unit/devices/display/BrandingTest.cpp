// The branding file from its record layout, and the loader's order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestEnvironment.h"
#include "devices/display/Branding.h"
#include "devices/display/BrandingFile.h"

namespace pvpad {
namespace {

// Writes v as four bytes, least significant first.
std::string I32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}
// Builds one record: the tag, a 0 byte, the payload length as four bytes, then the payload.
std::string Rec(const std::string& tag, const std::string& payload) {
  return tag + '\0' + I32(uint32_t(payload.size())) + payload;
}
// Builds a string payload: the text, a 0 byte, then left and top as four bytes each. Negative
// positions are stored in two's complement.
std::string Str(const std::string& text, int32_t left, int32_t top) {
  return text + '\0' + I32(uint32_t(left)) + I32(uint32_t(top));
}
// Builds an image payload: width, height, then one four-byte color per pixel. The count is not
// checked against width times height, so the tests can make malformed images.
std::string Img(uint32_t w, uint32_t h, const std::vector<uint32_t>& colors) {
  std::string s = I32(w) + I32(h);
  for (uint32_t c : colors) s += I32(c);
  return s;
}

TEST(BrandingFile, RecordsIntoTheDriversBranding) {
  struct TCase {
    std::string file;
    bool loads;
    std::string caption, logoText;
    int32_t logoLeft, logoTop;
  };
  // The default logo text. The default position 1, 4 stays whenever no non-empty logo text record
  // is read.
  const std::string d = "Signed on a Pennavox pad";
  // A lone 0 byte is an empty but valid file. Unknown records are skipped by their length, and an
  // empty logo text keeps the defaults. Without the closing 0 the load fails, yet the record read
  // before the failure still reaches the branding.
  const TCase cases[] = {
      {std::string(1, '\0'), true, "", d, 1, 4},
      {Rec("Dialogs Caption", Str("ABC", 0, 0)) + '\0', true, "ABC", d, 1, 4},
      {Rec("Unknown", "12345") + Rec("Dialogs Caption", Str("X", 0, 0)) + '\0', true, "X", d, 1, 4},
      {Rec("LCD Logo Text", Str("", 7, 8)) + '\0', true, "", d, 1, 4},
      {Rec("LCD Logo Text", Str("Thanks", 2, 5)) + '\0', true, "", "Thanks", 2, 5},
      {Rec("Dialogs Caption", Str("ABC", 0, 0)), false, "ABC", d, 1, 4},  // no closing 0
      {Rec("dialogs caption", Str("ABC", 0, 0)) + '\0', true, "", d, 1, 4},  // tags are case-sensitive
  };
  // ReadFrom runs even after a failed load, which shows what a partial load keeps.
  for (const auto& c : cases) {
    TBrandingFile file;
    EXPECT_EQ(file.LoadFrom(c.file), c.loads) << c.file.size();
    TBrandingInfoDriver info;
    info.ReadFrom(file);
    EXPECT_EQ(info.DialogsCaption, c.caption);
    EXPECT_EQ(info.AfterSignLogoText, c.logoText);
    EXPECT_EQ(info.AfterSignLogoTextLeft, c.logoLeft);
    EXPECT_EQ(info.AfterSignLogoTextTop, c.logoTop);
  }
}

// The payload length of 16 is 8 bytes of width and height plus two 4-byte pixels. The file ends
// with a single 0 byte.
TEST(BrandingFile, SaveWritesTheRecordLayout) {
  TBrandingFile file;
  file.Clear();
  TBitmap logo(2, 1, 32);
  logo.SetPixel(0, 0, 0x00112233);
  logo.SetPixel(1, 0, 0x00445566);
  file.GetImage("Driver Logo")->Image = logo;
  const std::string expected = std::string("Driver Logo") + '\0' + I32(16) + I32(2) + I32(1) + I32(0x00112233) +
                               I32(0x00445566) + '\0';
  EXPECT_EQ(file.SaveToString(), expected);

  file.GetString("LCD Signing Text")->Text = "Hi";
  file.GetString("LCD Signing Text")->Left = 3;
  const std::string saved = file.SaveToString();
  // The 23 bytes are the 16-character tag, its 0 byte, the 4-byte length and "Hi". So the string
  // record is saved first, with the payload length of text, 0 byte and two positions, and the
  // positions themselves are not compared.
  EXPECT_EQ(saved.substr(0, 23), Rec("LCD Signing Text", Str("Hi", 3, 0)).substr(0, 23));
  const std::string folder = test::MakeTempFolder("branding");
  const std::string path = folder + "/saved.kbr";
  file.Save(path);
  TBrandingFile again;
  ASSERT_TRUE(again.Load(path));
  // The two-argument GetString gives the text or the fallback. The one-argument form returns
  // nullptr for an unknown tag, as GetImage does.
  EXPECT_EQ(again.GetString("LCD Signing Text", "none"), "Hi");
  EXPECT_EQ(again.GetString("Company name", "none"), "none");
  EXPECT_EQ(again.GetString("No such tag"), nullptr);
  EXPECT_EQ(again.GetImage("No such tag"), nullptr);
  ASSERT_TRUE(again.GetImage("Driver Logo")->Image);
  EXPECT_EQ(again.GetImage("Driver Logo")->Image->Pixel(1, 0), 0x00445566u);

  TBrandingInfoDriver info;
  info.ReadFrom(again);
  ASSERT_TRUE(info.Logo);
  EXPECT_EQ(info.Logo->Pixel(0, 0), 0x00112233u);
  // ReadFrom moves the picture out of the file rather than copying it.
  EXPECT_FALSE(again.GetImage("Driver Logo")->Image) << "the picture moved to the branding";
  EXPECT_EQ(info.SigningText, "Hi");
  EXPECT_EQ(info.SigningTextLeft, 3);
  TBrandingInfoDriver copy;
  copy.Assign(info);
  EXPECT_TRUE(copy.Logo && copy.SigningText == "Hi");
  EXPECT_FALSE(TBrandingFile().Load(folder + "/missing.kbr"));
}

TEST(BrandingFile, TruncatedAtEveryByteAndOversizedImages) {
  const std::string full = Rec("Dialogs Caption", Str("Caption", 0, 0)) +
                           Rec("LCD Logo", Img(2, 2, {1, 2, 3, 4})) + Rec("Company URL", Str("u", 0, 0)) + '\0';
  // Every proper prefix fails to load, the empty one (n = 0) included, whereas a lone 0 byte
  // loads.
  for (size_t n = 0; n < full.size(); ++n) {
    TBrandingFile file;
    EXPECT_FALSE(file.LoadFrom(full.substr(0, n))) << n;
  }
  TBrandingFile file;
  ASSERT_TRUE(file.LoadFrom(full));
  ASSERT_TRUE(file.GetImage("LCD Logo")->Image);
  EXPECT_EQ(file.GetImage("LCD Logo")->Image->Pixel(1, 1), 4u);
  // Sizes the file cannot hold are refused before anything is allocated.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0x10000, 0x10000}, {0xFFFFFFFF, 1}, {3, 1}, {1, 0x80000000}}) {
    TBrandingFile big;
    EXPECT_FALSE(big.LoadFrom(Rec("LCD Logo", Img(w, h, {1, 2})) + '\0')) << w << "x" << h;
    EXPECT_FALSE(big.GetImage("LCD Logo")->Image);
  }
  TBrandingFile none;
  // A zero-width image loads but holds no picture. ReadFrom then clears any after-sign logo
  // already present.
  EXPECT_TRUE(none.LoadFrom(Rec("LCD Logo", Img(0, 5, {})) + '\0'));
  TBrandingInfoDriver info;
  info.AfterSignLogo = TBitmap(1, 1, 24);
  info.ReadFrom(none);
  EXPECT_FALSE(info.AfterSignLogo) << "a missing image empties the branding's";
}

}  // namespace
}  // namespace pvpad
