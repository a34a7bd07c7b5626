#pragma once
// The driver's file log. Off unless the INI beside the library switches it on;
// never fails its caller. Hot paths test Enabled() before building text.
//
// Text given as std::string_view is UTF-8; 8-bit device text is converted with
// platform::AnsiToUtf8 first. Lines are written as UTF-16LE.
//
// The family: TFileLogBase (interface, here), TFileLogFake (does nothing, here),
// TFileLogCore (writes files, base/FileLogCore.h) and the driver's
// TPvPadFileLog (base/PvPadFileLog.h, with the trace switches and the pad
// data file).
#include <cstdint>
#include <string>
#include <string_view>

namespace pvpad {

class TBitmap;  // platform bitmap, platform/Bitmap.h

class TFileLogBase {
 public:
  virtual ~TFileLogBase() = default;

  bool Enabled() const { return FEnabled; }

  // What a log does; FileLogCore.h writes the lines, a test sink records them.
  virtual void AddLine(std::string_view branch, std::u16string_view text, bool writePrefix) = 0;
  virtual void PackBWImage(std::u16string_view text, const TBitmap& image) = 0;
  virtual void PrintLastError(std::u16string_view msg, int errorCode) = 0;
  virtual void SaveDataToFile(const std::string& fileName, const void* data, uint32_t size) = 0;
  virtual void SaveStringToFile(const std::string& fileName, std::string_view content) = 0;
  // Unlike the others, works while the log is off and throws on failure.
  virtual void SaveBitmapToFile(const std::string& fileName, const TBitmap& image) = 0;

  // Default branch, UTF-8 or UTF-16 text.
  void AddLine(std::string_view text, bool writePrefix = true) {
    if (FEnabled) AddLineUtf8({}, text, writePrefix);
  }
  void AddLine(const char* text, bool writePrefix = true) { AddLine(std::string_view(text), writePrefix); }
  void AddLine(std::u16string_view text, bool writePrefix = true) {
    if (FEnabled) AddLine(std::string_view{}, text, writePrefix);
  }
  // A branch and a text go through AddBranchLine; without these, AddLine("PID", "text")
  // would quietly log "PID" (the text turning into the prefix switch).
  void AddLine(const char*, const char*) = delete;
  void AddLine(std::string_view, const char*) = delete;
  // A UTF-16 literal to a branch (without this the data form would compete for it).
  void AddLine(std::string_view branch, const char16_t* text, bool writePrefix) {
    if (FEnabled) AddLine(branch, std::u16string_view(text), writePrefix);
  }
  void AddBranchLine(std::string_view branch, std::string_view text) {
    if (FEnabled) AddLineUtf8(branch, text, true);
  }
  // The text followed by each byte as " XX", with the prefix.
  void AddLine(std::string_view text, const void* data, int length);
  void AddLine(std::string_view branch, std::string_view text, const void* data, int length);
  void PackBWImage(std::string_view text, const TBitmap& image);
  // errno of the calling thread when no code is given; an empty message when none is given.
  void PrintLastError(std::u16string_view msg);
  void PrintLastError(std::string_view msg, int errorCode);
  void PrintLastError(std::string_view msg);
  void PrintLastError(int errorCode);
  void PrintLastError();
  // "Params count = n", then "Param(i) = argument" for each argument of the host.
  void LogParams();

 protected:
  void AddLineUtf8(std::string_view branch, std::string_view text, bool writePrefix) noexcept;
  // Written only while the logger is built, read without a lock afterwards.
  bool FEnabled = false;
};

class TFileLogFake final : public TFileLogBase {
 public:
  using TFileLogBase::AddLine;
  using TFileLogBase::PackBWImage;
  using TFileLogBase::PrintLastError;
  void AddLine(std::string_view, std::u16string_view, bool) override {}
  void PackBWImage(std::u16string_view, const TBitmap&) override {}
  void PrintLastError(std::u16string_view, int) override {}
  void SaveDataToFile(const std::string&, const void*, uint32_t) override {}
  void SaveStringToFile(const std::string&, std::string_view) override {}
  void SaveBitmapToFile(const std::string&, const TBitmap&) override {}
};

class TPvPadFileLog;

// The driver's logger, made on first use (at library load), which reads the
// INI beside the library and writes the start-up header.
TPvPadFileLog& GetPadFileLog();
// The registered logger, or a do-nothing one before it exists.
TFileLogBase& GetFileLog();

}  // namespace pvpad
