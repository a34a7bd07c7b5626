#pragma once
// Entry and exit of selected routines, recorded per thread while profiling is
// on, reported into the file log at shut-down. The classes are in
// base/ProfilerCore.h and base/ProfileReporterLog.h.
#include <string_view>

namespace pvpad {

class TProfiler;
// The process's profiler, made on first use.
TProfiler& GetProfiler();
// One Boolean test while profiling is off.
void ProfilerEnter(std::string_view procName);
void ProfilerLeave();
// Shut-down: when profiling is on, switches it off and writes the report into
// the file log (with the profiler's start time); true when it reported.
bool ProfilerReport();

// Enters on construction, leaves on destruction.
class ProfilerScope {
 public:
  explicit ProfilerScope(std::string_view procName) { ProfilerEnter(procName); }
  ~ProfilerScope() { ProfilerLeave(); }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
};

}  // namespace pvpad
