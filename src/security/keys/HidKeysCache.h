#pragma once
// The first-generation pads' keys already read, per serial number. Serial
// numbers and keys compare byte by byte. Not thread-safe: its owner locks.
#include <string>
#include <vector>

namespace pvpad {

class THidKeysCache {
 public:
  struct THidKeysCacheEntry {
    std::string DeviceID;
    std::vector<std::string> Keys;
  };

  // Adds the key to the serial's entry (made when missing) unless it holds it.
  void Add(const std::string& DeviceID, const std::string& Key);
  void Delete(const std::string& DeviceID);
  void Clear() { FCache.clear(); }
  bool HasKeyFor(const std::string& DeviceID) const;
  // Appends the entry's keys.
  void Retrieve(const std::string& DeviceID, std::vector<std::string>& Keys) const;

 private:
  const THidKeysCacheEntry* Find(const std::string& DeviceID) const;
  std::vector<THidKeysCacheEntry> FCache;
};

}  // namespace pvpad
