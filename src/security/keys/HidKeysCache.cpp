/*
 * Keeps the keys read for each serial number in a vector searched front to back. Add, HasKeyFor
 * and Retrieve look entries up through Find, and the owner locks around each call.
 */
#include "security/keys/HidKeysCache.h"

#include <algorithm>

namespace pvpad {

const THidKeysCache::THidKeysCacheEntry* THidKeysCache::Find(const std::string& DeviceID) const {
  for (const THidKeysCacheEntry& entry : FCache)
    if (entry.DeviceID == DeviceID) return &entry;
  return nullptr;
}

void THidKeysCache::Add(const std::string& DeviceID, const std::string& Key) {
  auto* entry = const_cast<THidKeysCacheEntry*>(Find(DeviceID));
  // An unknown serial first gets an empty entry. A key already in the entry is skipped, so adding
  // the same key twice leaves one copy.
  if (entry == nullptr) entry = &FCache.emplace_back(THidKeysCacheEntry{DeviceID, {}});
  if (std::find(entry->Keys.begin(), entry->Keys.end(), Key) == entry->Keys.end()) entry->Keys.push_back(Key);
}

void THidKeysCache::Delete(const std::string& DeviceID) {
  std::erase_if(FCache, [&](const THidKeysCacheEntry& e) { return e.DeviceID == DeviceID; });
}

bool THidKeysCache::HasKeyFor(const std::string& DeviceID) const { return Find(DeviceID) != nullptr; }

void THidKeysCache::Retrieve(const std::string& DeviceID, std::vector<std::string>& Keys) const {
  // Keys are appended, so the caller's earlier items stay; an unknown serial leaves Keys
  // unchanged.
  if (const THidKeysCacheEntry* entry = Find(DeviceID)) Keys.insert(Keys.end(), entry->Keys.begin(), entry->Keys.end());
}

}  // namespace pvpad
