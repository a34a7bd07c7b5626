// Placeholder until the profiler is built.
#include "frame/Profiler.h"

namespace pvpad {
void ProfilerEnter(std::string_view) {}
void ProfilerLeave() {}
}  // namespace pvpad
