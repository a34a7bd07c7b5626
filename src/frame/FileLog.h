#pragma once
// The driver's file log. Off unless the INI beside the library switches it on;
// never fails its caller. Hot paths test Enabled() before building text.
//
// Text given as std::string_view is UTF-8; 8-bit device text is converted with
// platform::AnsiToUtf8 first. Lines are written as UTF-16LE.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad {

class TBitmap;  // platform bitmap, defined with the imaging code

class TFileLogBase {
 public:
  virtual ~TFileLogBase() = default;

  bool Enabled() const { return FEnabled; }

  // Virtual operations in the order of the Windows original's slots.
  virtual void AddLine(std::string_view branch, std::u16string_view text, bool writePrefix) = 0;
  virtual void PackBWImage(std::u16string_view text, const TBitmap& image) = 0;
  virtual void PrintLastError(std::u16string_view msg, int errorCode) = 0;
  virtual void SaveDataToFile(const std::string& fileName, const void* data, uint32_t size) = 0;
  virtual void SaveStringToFile(const std::string& fileName, std::string_view content) = 0;
  virtual void SaveBitmapToFile(const std::string& fileName, const TBitmap& image) = 0;

  // Default branch, UTF-8 or UTF-16 text.
  void AddLine(std::string_view text, bool writePrefix = true) {
    if (FEnabled) AddLineUtf8({}, text, writePrefix);
  }
  void AddLine(const char* text, bool writePrefix = true) { AddLine(std::string_view(text), writePrefix); }
  void AddLine(std::u16string_view text, bool writePrefix = true) {
    if (FEnabled) AddLine(std::string_view{}, text, writePrefix);
  }
  void AddBranchLine(std::string_view branch, std::string_view text) {
    if (FEnabled) AddLineUtf8(branch, text, true);
  }
  // The text followed by each byte as " XX".
  void AddLine(std::string_view text, const void* data, int length);
  void AddLine(std::string_view branch, std::string_view text, const void* data, int length);
  void PrintLastError(std::u16string_view msg);  // errno of the calling thread
  void PrintLastError(int errorCode);
  void PrintLastError();
  void LogParams();

 protected:
  void AddLineUtf8(std::string_view branch, std::string_view text, bool writePrefix);
  // Written only while the logger is built, read without a lock afterwards.
  bool FEnabled = false;
};

class TFileLogFake final : public TFileLogBase {
 public:
  void AddLine(std::string_view, std::u16string_view, bool) override {}
  void PackBWImage(std::u16string_view, const TBitmap&) override {}
  void PrintLastError(std::u16string_view, int) override {}
  void SaveDataToFile(const std::string&, const void*, uint32_t) override {}
  void SaveStringToFile(const std::string&, std::string_view) override {}
  void SaveBitmapToFile(const std::string&, const TBitmap&) override {}
};

class TPvPadFileLog;

// The driver's logger, made on first use (at library load).
TPvPadFileLog& GetPadFileLog();
// The registered logger, or a do-nothing one before it exists.
TFileLogBase& GetFileLog();

}  // namespace pvpad
