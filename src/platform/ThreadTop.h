#pragma once
// The top of every thread the library and its side libraries start: whatever
// the body throws is caught there and handed to the installed reporter (the
// driver's file log, the pad-communication library's log callback), never let
// out of the thread.
#include <functional>
#include <string_view>

namespace pvpad::platform {

// `what` is the exception's message, "unknown exception" for one that is no
// std::exception. Called on the failing thread; must not throw.
using ThreadFailureReporter = void (*)(std::string_view thread, std::string_view what);

// nullptr: failures are dropped silently. Set once while the library loads.
void InstallThreadFailureReporter(ThreadFailureReporter reporter);

// Runs body; a throw ends the body, is reported and goes no further.
void RunThreadTop(std::string_view thread, const std::function<void()>& body) noexcept;
// Inside a catch block: reports the exception being handled, as RunThreadTop would.
void ReportCurrentException(std::string_view thread) noexcept;

}  // namespace pvpad::platform
