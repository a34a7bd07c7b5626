/*
 * Replaces the registered file log for its lifetime and puts the earlier one back on destruction,
 * so nested recorders must end in reverse order of construction. Each AddLine converts its text to
 * UTF-8 under the mutex and drops the branch and prefix flag. Count and HasLineStartingWith search
 * a copied snapshot.
 */
#pragma once
// Records the driver's log lines (UTF-8, without prefix) from any thread;
// restores the logger it replaced.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileLog.h"
#include "base/FileLogCore.h"
#include "platform/Codepage.h"

namespace pvpad::test {

class ScopedLogRecorder final : public TFileLogBase {
 public:
  ScopedLogRecorder(const ScopedLogRecorder&) = delete;
  ScopedLogRecorder& operator=(const ScopedLogRecorder&) = delete;
  // previous_ is read before this object registers itself, so the earlier logger is captured
  // rather than this one.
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
  // Whole-line equality: "open" does not count a line "open file".
  int Count(std::string_view text) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == text ? 1 : 0;
    return n;
  }
  // The line must be longer than the prefix: with prefix "Error: ", "Error: 5" matches but "Error:
  // " alone does not.
  bool HasLineStartingWith(std::string_view prefix) const {
    for (const std::string& l : Lines())
      if (l.compare(0, prefix.size(), prefix) == 0 && l.size() > prefix.size()) return true;
    return false;
  }

 private:
  TFileLogBase* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace pvpad::test
