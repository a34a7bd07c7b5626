#pragma once
// Thread helpers: the kernel's thread id (as the log shows it) and naming.
#include <cstdint>
#include <string_view>

namespace pvpad::platform {

uint32_t CurrentThreadId();
void SetCurrentThreadName(std::string_view name);
// Runs the calling thread below the others: a nice value `steps` higher than
// it has. False when the system refused (the thread then runs on as it was).
bool LowerCurrentThreadPriority(int steps = 1);

}  // namespace pvpad::platform
