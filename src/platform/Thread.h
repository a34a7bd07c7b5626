#pragma once
// Thread helpers: the kernel's thread id (as the log shows it) and naming.
#include <cstdint>
#include <string_view>

namespace pvpad::platform {

uint32_t CurrentThreadId();
void SetCurrentThreadName(std::string_view name);

}  // namespace pvpad::platform
