#pragma once
// The driver's branding: the caption of its message boxes, the texts and
// logo of the serial pads' display, the configuration windows' logo and link;
// built-in defaults, replaced by what a branding file holds.
#include <optional>
#include <string>

#include "devices/display/BrandingFile.h"

struct PVBitmap;

namespace pvpad {

class TBrandingInfo {
 public:
  TBrandingInfo() = default;
  virtual ~TBrandingInfo() = default;
  TBrandingInfo(const TBrandingInfo&) = delete;
  TBrandingInfo& operator=(const TBrandingInfo&) = delete;
  virtual void Assign(const TBrandingInfo& info);
  virtual void ReadFrom(TBrandingFile& file);

  // Only a string that exists and is not empty changes the three.
  static void AssignText(std::string& text, int32_t& left, int32_t& top, const TBrandingString* value);
  // A copy of the host's picture; an invalid handle leaves none.
  static void AssignImage(std::optional<TBitmap>& image, const PVBitmap* newImage);
  // The file slot's picture moves over (the slot becomes empty); none without one.
  static void AssignImage(std::optional<TBitmap>& image, TBrandingImage* value);

  std::string DialogsCaption;  // 8-bit
};

class TBrandingInfoDriver final : public TBrandingInfo {
 public:
  void Assign(const TBrandingInfo& info) override;
  void ReadFrom(TBrandingFile& file) override;

  std::string AfterSignLogoText = "Signed on a Pennavox pad";
  int32_t AfterSignLogoTextLeft = 1, AfterSignLogoTextTop = 4;
  std::string SigningText = "Pennavox";
  int32_t SigningTextLeft = 1;
  std::optional<TBitmap> AfterSignLogo;  // drawn at the end of a serial capture
  std::optional<TBitmap> Logo;
  std::optional<TBitmap> CopyrightLinkImage;
  std::string CopyrightLinkText = "https://pennavox.example/";
};

inline constexpr const char* kBrandingKey = "SOFTWARE\\Pennavox\\Driver";
inline constexpr const char* kBrandingValue = "Branding file";
inline constexpr const char* kDefaultBrandingFile = "default.kbr";

// The file "Branding file" (HKLM) names, else "default.kbr" in the library's
// folder, then in the host program's; the built-in branding stays when none loads.
void LoadBrandingFile(TBrandingInfoDriver& branding);

}  // namespace pvpad
