#pragma once
// The branding file: tagged records, integers 32-bit little-endian.
//   record   tag characters, 0, payload length, payload
//   string   text, 0, Left, Top                 (length = text length + 9)
//   image    w, h, w * h colours 0x00BBGGRR, rows top to bottom (length = w * h * 4 + 8)
//   end      a single 0 where the next tag would start
// Written: non-empty strings in table order, then existing images, then the 0.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"

namespace pvpad {

struct TBrandingString {
  std::string Text;  // 8-bit
  int32_t Left = 0, Top = 0;
};
struct TBrandingImage {
  std::optional<TBitmap> Image;
};
using PBrandingString = TBrandingString*;
using PBrandingImage = TBrandingImage*;

class TBrandingFile {
 public:
  static constexpr std::array<std::string_view, 7> kImageTags = {
      "Inkwell Startup Image", "Inkwell Left Toolbar Logo", "Inkwell Right Toolbar Logo",
      "Inkwell Administration Window Logo", "LCD Logo", "Driver Copyright Link Image", "Driver Logo"};
  static constexpr std::array<std::string_view, 10> kStringTags = {
      "Dialogs Caption", "LCD Signing Text", "LCD Logo Text", "Driver Copyright Link Text", "Company name",
      "Company full name", "Country name", "Company URL", "Copyright stamp", "Inkwell product name"};

  TBrandingFile();
  void Clear();
  // False when the file cannot be read or ends before its closing 0 (what
  // was read completely stays).
  // Pictures are at most 4096 pixels a side; branding files are small.
  static constexpr uint32_t kMaxImageSide = 4096;
  static constexpr size_t kMaxFileBytes = size_t(64) << 20;
  // Only a regular file within kMaxFileBytes; on false `reason` says why.
  bool Load(const std::string& fileName, std::string* reason = nullptr);
  bool LoadFrom(std::string_view data);
  // Errors are not reported.
  void Save(const std::string& fileName) const;
  std::string SaveToString() const;

  PBrandingImage GetImage(std::string_view tagName);
  PBrandingString GetString(std::string_view tagName);
  std::string GetString(std::string_view tagName, const std::string& defaultValue);

  std::array<TBrandingImage, kImageTags.size()> Images;
  std::array<TBrandingString, kStringTags.size()> Strings;
};

}  // namespace pvpad
