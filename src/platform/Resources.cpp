/*
 * Looks up resources by name with a binary search over a sorted table. FindBuiltinResource
 * searches the library's own table.
 */
#include "platform/Resources.h"

#include <algorithm>

namespace pvpad::platform {

std::span<const uint8_t> FindResource(ResourceTable table, std::string_view name) {
  // lower_bound relies on the byte-order sorting; an unsorted table can miss entries it holds.
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const ResourceEntry& r, std::string_view n) { return r.name < n; });
  // lower_bound finds the first name not less than the one sought, so searching "ab" in a table
  // with "abc" lands there and returns empty.
  if (it == table.end() || it->name != name) return {};
  return {it->data, it->size};
}

std::span<const uint8_t> FindBuiltinResource(std::string_view name) { return FindResource(BuiltinResources(), name); }

}  // namespace pvpad::platform
