/*
 * Reads branding values into the driver's branding objects. ReadFrom takes strings and pictures
 * out of an already loaded TBrandingFile by tag. Assign copies one object's fields into another.
 * LoadBrandingFile finds the file, loads it and applies it. Texts change only when the file holds
 * non-empty text, while every picture slot read is replaced even when the file has no picture for
 * it.
 */
#include "devices/display/Branding.h"

#include "base/FileFinder.h"
#include "base/FileLog.h"
#include "base/Helpers.h"
#include "platform/Registry.h"

namespace pvpad {

// Only the caption is copied here; the derived Assign adds the rest.
void TBrandingInfo::Assign(const TBrandingInfo& info) { DialogsCaption = info.DialogsCaption; }

void TBrandingInfo::ReadFrom(TBrandingFile& file) {
  // Scratch values: the caption's position is read but kept nowhere.
  int32_t left = 0, top = 0;
  AssignText(DialogsCaption, left, top, file.GetString("Dialogs Caption"));
}

void TBrandingInfo::AssignText(std::string& text, int32_t& left, int32_t& top, const TBrandingString* value) {
  // A null slot or empty text leaves all three untouched, so a file without "LCD Logo Text" keeps
  // Left 1 and Top 4.
  if (!value || value->Text.empty()) return;
  text = value->Text;
  left = value->Left;
  top = value->Top;
}

void TBrandingInfo::AssignImage(std::optional<TBitmap>& image, const PVBitmap* newImage) {
  image = CopyBitmapFromHandle(newImage);
}

void TBrandingInfo::AssignImage(std::optional<TBitmap>& image, TBrandingImage* value) {
  // Cleared first, so a missing or empty slot leaves no picture, unlike AssignText, which keeps
  // the old value.
  image.reset();
  if (value && value->Image && !value->Image->Empty()) {
    image = std::move(value->Image);
    // A moved-from optional is still engaged, so the reset is what leaves the file's slot empty.
    value->Image.reset();
  }
}

void TBrandingInfoDriver::Assign(const TBrandingInfo& info) {
  TBrandingInfo::Assign(info);
  // A source that is only a TBrandingInfo contributes just the caption; copying from itself stops
  // after that.
  const auto* driver = dynamic_cast<const TBrandingInfoDriver*>(&info);
  if (!driver || driver == this) return;
  AfterSignLogoText = driver->AfterSignLogoText;
  AfterSignLogoTextLeft = driver->AfterSignLogoTextLeft;
  AfterSignLogoTextTop = driver->AfterSignLogoTextTop;
  SigningText = driver->SigningText;
  SigningTextLeft = driver->SigningTextLeft;
  AfterSignLogo = driver->AfterSignLogo;
  Logo = driver->Logo;
  CopyrightLinkImage = driver->CopyrightLinkImage;
  CopyrightLinkText = driver->CopyrightLinkText;
}

void TBrandingInfoDriver::ReadFrom(TBrandingFile& file) {
  TBrandingInfo::ReadFrom(file);
  AssignText(AfterSignLogoText, AfterSignLogoTextLeft, AfterSignLogoTextTop, file.GetString("LCD Logo Text"));
  // The signing text has no top of its own; the file's Top is discarded.
  int32_t unusedTop = 0;
  AssignText(SigningText, SigningTextLeft, unusedTop, file.GetString("LCD Signing Text"));
  // The file's picture is moved out of its slot, so reading the same TBrandingFile twice finds
  // these slots empty.
  AssignImage(AfterSignLogo, file.GetImage("LCD Logo"));
  AssignImage(Logo, file.GetImage("Driver Logo"));
  AssignImage(CopyrightLinkImage, file.GetImage("Driver Copyright Link Image"));
  int32_t unusedLeft = 0;
  AssignText(CopyrightLinkText, unusedLeft, unusedTop, file.GetString("Driver Copyright Link Text"));
}

void LoadBrandingFile(TBrandingInfoDriver& branding) {
  std::string fileName =
      platform::Registry::ReadString(platform::Hive::LocalMachine, kBrandingKey, kBrandingValue).value_or("");
  const size_t first = fileName.find_first_not_of(" \t\r\n");
  fileName = first == std::string::npos ? std::string() : fileName.substr(first);
  fileName.erase(fileName.find_last_not_of(" \t\r\n") + 1);
  if (fileName.empty()) {
    // Searched in the library's folder first, then the host program's; an empty result returns at
    // the next check.
    TFileFinder finder(kDefaultBrandingFile);
    finder.FolderAddBack(GetLibraryFolder());
    finder.FolderAddBack(GetHostExeFolder());
    fileName = finder.GetFilePath();
  }
  if (fileName.empty()) return;
  // A file that cannot be used leaves the defaults; it never stops start-up.
  try {
    TBrandingFile file;
    std::string reason;
    // Load clears the file first and fills `reason` when it fails.
    if (file.Load(fileName, &reason)) {
      branding.ReadFrom(file);
    } else {
      GetFileLog().AddLine("LoadBrandingFile: " + fileName + " " + reason + "; the defaults stay.");
    }
  } catch (const std::exception& e) {
    GetFileLog().AddLine("LoadBrandingFile: " + fileName + ": " + e.what() + "; the defaults stay.");
  }
}

}  // namespace pvpad
