/*
 * Catches exceptions at a thread's top and hands their message to one process-wide reporter, an
 * atomic function pointer. Every path ends in Report, which does nothing without a reporter and
 * swallows what it throws.
 */
#include "platform/ThreadTop.h"

#include <atomic>
#include <exception>

namespace pvpad::platform {
namespace {

std::atomic<ThreadFailureReporter> gReporter{nullptr};

void Report(std::string_view thread, std::string_view what) noexcept {
  const ThreadFailureReporter reporter = gReporter.load();
  if (!reporter) return;
  try {
    reporter(thread, what);
  } catch (...) {
    // A reporter that fails has nobody left to tell.
  }
}

}  // namespace

void InstallThreadFailureReporter(ThreadFailureReporter reporter) { gReporter.store(reporter); }

void RunThreadTop(std::string_view thread, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    ReportCurrentException(thread);
  }
}

void ReportCurrentException(std::string_view thread) noexcept {
  try {
    // Rethrows the exception in flight so its type can be matched; with none in flight this ends
    // the process.
    throw;
  } catch (const std::exception& e) {
    Report(thread, e.what());
  } catch (...) {
    Report(thread, "unknown exception");
  }
}

}  // namespace pvpad::platform
