#pragma once
// Records the driver's log lines (UTF-8, without prefix) from any thread, for
// tests of the window layer; restores the logger it replaced.
#include <mutex>
#include <string>
#include <vector>

#include "base/FileLog.h"
#include "base/FileLogCore.h"
#include "platform/Codepage.h"

namespace pvpad::test {

class ScopedLogRecorder final : public TFileLogBase {
 public:
  ScopedLogRecorder() : previous_(RegisteredFileLog()) {
    FEnabled = true;
    SetRegisteredFileLog(this);
  }
  ~ScopedLogRecorder() override { SetRegisteredFileLog(previous_); }
  using TFileLogBase::AddLine;
  void AddLine(std::string_view, std::u16string_view text, bool) override {
    std::scoped_lock lock(mutex_);
    lines_.push_back(platform::Utf16ToUtf8(text));
  }
  void PackBWImage(std::u16string_view, const TBitmap&) override {}
  void PrintLastError(std::u16string_view, int) override {}
  void SaveDataToFile(const std::string&, const void*, uint32_t) override {}
  void SaveStringToFile(const std::string&, std::string_view) override {}
  void SaveBitmapToFile(const std::string&, const TBitmap&) override {}

  std::vector<std::string> Lines() const {
    std::scoped_lock lock(mutex_);
    return lines_;
  }

 private:
  TFileLogBase* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace pvpad::test
