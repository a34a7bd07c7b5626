#pragma once
// Restricts the device kinds that may be used: by the caller's list and by the
// registry value "Allowed device types".
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/DeviceKind.h"

namespace pvpad {

class TParamStrParser;

// The kinds a value of "Allowed device types" names; empty when it names none.
TDeviceKindSet KindsNamedBy(std::string_view text);

// The registry's restriction: the machine-wide value is the ceiling and the
// per-user value may only narrow it. Empty means no restriction; a set that
// admits no kind (kNoKindAllowed) when the two leave nothing in common.
TDeviceKindSet ReadRegistryRestrictions();
inline constexpr TDeviceKindSet kNoKindAllowed = TDeviceKindSet(uint32_t{1} << 31);

// The process-wide filter is changed by a driver option while search threads
// read it, so both sets are atomic masks.
class TDeviceKindFilter {
 public:
  TDeviceKindFilter() : FRegistryRestrictions(ReadRegistryRestrictions().Mask()) {}

  // Empties the caller's list and reads the registry again.
  void Clear();
  void AddDeviceKind(int kind);
  bool IsAllowed(int kind) const { return GetAllowedKinds().Contains(kind); }
  TDeviceKindSet GetAllowedKinds() const;
  // Clears the settings when their kind is not allowed.
  void CheckAllowed(TParamStrParser& settings) const;
  // NoPadSettings when the string's kind is not allowed, else the string unchanged.
  std::string CheckAllowed(const std::string& paramStr) const;

  // The caller's list.
  TDeviceKindSet AllowedKinds() const { return TDeviceKindSet(FAllowedKinds.load()); }
  // The kinds the registry allows, read at creation and at every Clear.
  TDeviceKindSet RegistryRestrictions() const { return TDeviceKindSet(FRegistryRestrictions.load()); }

 private:
  std::atomic<uint32_t> FAllowedKinds{0};
  std::atomic<uint32_t> FRegistryRestrictions;
};

}  // namespace pvpad
