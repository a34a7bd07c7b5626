#pragma once
// Built-in resources: byte arrays generated at build time and compiled into the
// library, looked up by name.
#include <cstdint>
#include <span>
#include <string_view>

namespace pvpad::platform {

// Empty span when there is no resource of that name (names compare exactly).
std::span<const uint8_t> FindBuiltinResource(std::string_view name);

}  // namespace pvpad::platform
