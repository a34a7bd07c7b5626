#pragma once
// Entry and exit of selected routines, recorded per thread while profiling is
// on, reported into the file log at shut-down.
#include <string_view>

namespace pvpad {

class TProfiler;
TProfiler& GetProfiler();
// One Boolean test while profiling is off.
void ProfilerEnter(std::string_view procName);
void ProfilerLeave();

// Enters on construction, leaves on destruction.
class ProfilerScope {
 public:
  explicit ProfilerScope(std::string_view procName) { ProfilerEnter(procName); }
  ~ProfilerScope() { ProfilerLeave(); }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
};

}  // namespace pvpad
