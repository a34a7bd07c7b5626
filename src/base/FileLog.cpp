// The file log's shared operations and the two accessors.
#include "base/FileLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/FileLogCore.h"
#include "base/PvPadFileLog.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace pvpad {
namespace {

// Both are constant-initialised: they exist before any code runs and outlive
// every logger, so GetFileLog is safe at any time, also while statics are torn
// down, and costs a load and a test.
constinit TFileLogFake g_fakeFileLog;
constinit std::atomic<TFileLogBase*> g_userFileLog{nullptr};

void AppendHexBytes(std::string& line, const void* data, int length) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!data || length <= 0) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  line.reserve(line.size() + size_t(length) * 3);
  for (int i = 0; i < length; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0x0F];
  }
}

void LogMessageBox(std::string_view line) noexcept { GetFileLog().AddLine(line); }

// Boxes shown without a display go to this log; installed before any code runs
// that could show one (the hook is a constant-initialised atomic).
[[maybe_unused]] const bool g_messageLogInstalled = (platform::InstallMessageLog(&LogMessageBox), true);

}  // namespace

void TFileLogBase::AddLineUtf8(std::string_view branch, std::string_view text, bool writePrefix) noexcept {
  try {
    AddLine(branch, platform::Utf8ToUtf16(text), writePrefix);
  } catch (...) {
    // The log never fails its caller.
  }
}

void TFileLogBase::AddLine(std::string_view text, const void* data, int length) {
  AddLine(std::string_view{}, text, data, length);
}

void TFileLogBase::AddLine(std::string_view branch, std::string_view text, const void* data, int length) {
  if (!FEnabled) return;
  try {
    std::string line(text);
    AppendHexBytes(line, data, length);
    AddLineUtf8(branch, line, true);
  } catch (...) {
  }
}

void TFileLogBase::PackBWImage(std::string_view text, const TBitmap& image) {
  if (!FEnabled) return;
  try {
    PackBWImage(platform::Utf8ToUtf16(text), image);
  } catch (...) {
  }
}

void TFileLogBase::PrintLastError(std::u16string_view msg) {
  const int error = errno;
  PrintLastError(msg, error);
}

void TFileLogBase::PrintLastError(std::string_view msg, int errorCode) {
  if (!FEnabled) return;
  try {
    PrintLastError(platform::Utf8ToUtf16(msg), errorCode);
  } catch (...) {
  }
}

void TFileLogBase::PrintLastError(std::string_view msg) {
  const int error = errno;
  PrintLastError(msg, error);
}

void TFileLogBase::PrintLastError(int errorCode) { PrintLastError(std::u16string_view{}, errorCode); }

void TFileLogBase::PrintLastError() {
  const int error = errno;
  PrintLastError(std::u16string_view{}, error);
}

void TFileLogBase::LogParams() {
  if (!FEnabled) return;
  try {
    const std::vector<std::string> args = platform::HostArguments();
    // argv[0] is the program, not a parameter.
    const size_t count = args.empty() ? 0 : args.size() - 1;
    AddLine("Params count = " + std::to_string(count));
    for (size_t i = 1; i <= count; ++i) AddLine("Param(" + std::to_string(i) + ") = " + args[i]);
  } catch (...) {
  }
}

TFileLogBase* RegisteredFileLog() { return g_userFileLog.load(std::memory_order_acquire); }

void SetRegisteredFileLog(TFileLogBase* log) { g_userFileLog.store(log, std::memory_order_release); }

TPvPadFileLog& GetPadFileLog() {
  static TPvPadFileLog log;
  return log;
}

TFileLogBase& GetFileLog() {
  TFileLogBase* registered = g_userFileLog.load(std::memory_order_acquire);
  return registered ? *registered : g_fakeFileLog;
}

}  // namespace pvpad
