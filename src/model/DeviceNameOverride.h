#pragma once
// Display names that replace a device's own name for given USB ids.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace pvpad {

class TDeviceNameOverride {
 public:
  static constexpr int kCapacity = 64;
  static constexpr size_t kMaxName = 255;

  // Empty; globDeviceNameOverride() holds the built-in rows.
  TDeviceNameOverride() = default;

  // Appends a row (never replaces one); False when the list is full. Names
  // longer than an 8-bit string holds are cut.
  bool SetName(uint32_t vid, uint32_t pid, std::string_view name);
  // The name of the last matching row; False and name unchanged without a match.
  bool GetName(uint32_t vid, uint32_t pid, std::string& name) const;
  int Count() const;

 private:
  struct TDeviceNameOverride_Data {
    uint32_t VID = 0;
    uint32_t PID = 0;
    uint8_t Length = 0;
    std::array<char, kMaxName> Name{};
  };
  mutable std::mutex FLock;
  std::array<TDeviceNameOverride_Data, kCapacity> FRows{};
  int FCount = 0;
};

// The process-wide list, made with the four built-in rows on first use. Holds
// no resource, so it stays valid while the library unloads.
TDeviceNameOverride& globDeviceNameOverride();

}  // namespace pvpad
