#pragma once
// Built-in resources: byte arrays generated at build time and compiled into the
// library, looked up by name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pvpad::platform {

struct ResourceEntry {
  std::string_view name;
  const uint8_t* data;
  size_t size;
};
// A generated table, sorted by name in byte order.
using ResourceTable = std::span<const ResourceEntry>;

// Empty span when `table` has no resource of that name (names compare exactly).
std::span<const uint8_t> FindResource(ResourceTable table, std::string_view name);

// The library's own table (generated from the resources the build adds).
ResourceTable BuiltinResources();
std::span<const uint8_t> FindBuiltinResource(std::string_view name);

}  // namespace pvpad::platform
