/*
 * Holds fixed-capacity lists of vendor ids, each guarded by its own mutex. Every public method
 * locks it, so lists can be shared across threads. The three process-wide lists are function-local
 * statics, seeded from their load-time arrays on the first call. Add appends until kCapacity is
 * reached, IsValid searches linearly, and Ids returns a copy taken under the lock.
 */
#include "model/VidsArray.h"

#include <algorithm>
#include <type_traits>

#include "model/ModelTable.h"

namespace pvpad {

static_assert(std::is_trivially_destructible_v<TVidsArray>,
              "the process-wide lists must outlive every reader during unload");

TVidsArray::TVidsArray(std::span<const uint32_t> initial) {
  // Ids beyond kCapacity are dropped without notice. Duplicates are stored again.
  for (uint32_t vid : initial) Add(vid);
}

bool TVidsArray::Add(uint32_t vid) {
  std::scoped_lock lock(FLock);
  if (FCount >= kCapacity) return false;
  FVIDS[FCount++] = vid;
  return true;
}

bool TVidsArray::IsValid(uint32_t vid) const {
  std::scoped_lock lock(FLock);
  // Only the first FCount slots count; the zeroed slots after them are never matched.
  return std::find(FVIDS.begin(), FVIDS.begin() + FCount, vid) != FVIDS.begin() + FCount;
}

int TVidsArray::Count() const {
  std::scoped_lock lock(FLock);
  return FCount;
}

TVidsArray& PadVids() {
  // Function-local static initialisation is thread-safe in C++, so concurrent first calls build
  // the list once.
  static TVidsArray list(kPadVidsAtLoad);
  return list;
}

TVidsArray& ModelVids() {
  static TVidsArray list(kModelVidsAtLoad);
  return list;
}

TVidsArray& ExtraModelVids() {
  static TVidsArray list(kExtraModelVidsAtLoad);
  return list;
}

std::vector<uint32_t> TVidsArray::Ids() const {
  std::scoped_lock lock(FLock);
  return std::vector<uint32_t>(FVIDS.begin(), FVIDS.begin() + FCount);
}

bool AddPadVendorId(uint32_t vid) {
  // Both adds always run. A false result can still leave the id in one of the two lists.
  const bool a = PadVids().Add(vid);
  const bool b = ModelVids().Add(vid);
  return a && b;
}

}  // namespace pvpad
