/*
 * Builds the paths of the real dialog library and of a fixture copy from build-time folder macros.
 * TRecordingLog is a TFileLogBase that keeps the branch and text of each AddLine under a mutex and
 * drops all picture and file output. ExpectPvException runs a callable once and compares the four
 * fields of the EPvException it throws against a TExpectedError.
 */
#pragma once
// What the dialog binding tests share: where the built libraries are, a log
// that records its lines, and a way to expect an EPvException's fields.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/FileLog.h"
#include "bindings/PvException.h"

namespace pvpad::test {

// Joins the compile-time PVPAD_BUILD_LIB_DIR with the file name; the path is not checked for
// existence.
inline std::string RealUiDriverPath() { return std::string(PVPAD_BUILD_LIB_DIR) + "/libvgUiDriver.so"; }
// Comes from the test fixture folder, not the build library folder.
inline std::string UiDriverWithoutRawPath() {
  return std::string(PVPAD_TEST_FIXTURE_DIR) + "/libvgUiDriverWithoutRaw.so";
}

struct TLoggedLine {
  std::string branch;
  std::u16string text;
};

class TRecordingLog final : public TFileLogBase {
 public:
  // FEnabled is the base class's flag; passing false yields a log whose flag is off.
  explicit TRecordingLog(bool enabled = true) { FEnabled = enabled; }
  // The prefix flag is ignored; the lock lets lines arrive from other threads while a test reads
  // them.
  void AddLine(std::string_view branch, std::u16string_view text, bool) override {
    std::scoped_lock guard(m_lock);
    m_lines.push_back({std::string(branch), std::u16string(text)});
  }
  void PackBWImage(std::u16string_view, const TBitmap&) override {}
  void PrintLastError(std::u16string_view, int) override {}
  void SaveDataToFile(const std::string&, const void*, uint32_t) override {}
  void SaveStringToFile(const std::string&, std::string_view) override {}
  void SaveBitmapToFile(const std::string&, const TBitmap&) override {}

  // Returns a copy taken under the lock, so callers iterate without holding it.
  std::vector<TLoggedLine> Lines() const {
    std::scoped_lock guard(m_lock);
    return m_lines;
  }
  // Branch and text must both match exactly; lines added after the snapshot is taken are not seen.
  bool Contains(std::string_view branch, std::u16string_view text) const {
    for (const TLoggedLine& line : Lines()) {
      if (line.branch == branch && line.text == text) return true;
    }
    return false;
  }

 private:
  // Mutable so the const Lines() can lock it.
  mutable std::mutex m_lock;
  std::vector<TLoggedLine> m_lines;
};

struct TExpectedError {
  std::string type;
  uint32_t code;
  std::string name;
  std::string message;
};

// Runs `call` and checks it raises EPvException with exactly these fields.
template <class Call>
void ExpectPvException(Call&& call, const TExpectedError& expected) {
  // A plain return records a non-fatal failure. The EPvException handler comes first, so it takes
  // the exception even if that type derives from std::exception. All four fields use EXPECT_EQ, so
  // every mismatch is reported.
  try {
    call();
    ADD_FAILURE() << "no exception, expected " << expected.name;
  } catch (const EPvException& e) {
    EXPECT_EQ(e.ExceptionType(), expected.type);
    EXPECT_EQ(e.ExceptionCode(), expected.code);
    EXPECT_EQ(e.ExceptionName(), expected.name);
    EXPECT_EQ(e.ExceptionMessage(), expected.message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other exception: " << e.what();
  }
}

}  // namespace pvpad::test
