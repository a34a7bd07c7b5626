#pragma once
// Device kinds, the named sets of kinds, and the rule from USB ids to a kind.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace pvpad {

enum TDeviceKind : uint8_t {
  dkNoDevice = 0,
  dkPennavox = 1,
  dkTabletPC = 2,
  dkInterlink = 3,
  dkWintab = 4,
  dkTopaz = 5,
  dkVireoGlyphV1 = 6,
  dkWacomExternal = 7,
  dkWacomTabletPC = 8,
  dkVireoGlyphV3 = 9,
  dkVireoGlyphTinzel = 10,
  dkVireoGlyphTinzelM = 11,
  dkVireoGlyphTinzelM2 = 12,
  dkVireoGlyphRoamix = 13,
  dkVireoGlyphPurevon = 14,
  dkVireoGlyphPlushen = 15,
  dkVireoGlyphVintor = 16,
  dkVireoGlyphVitalix = 17,
};
inline constexpr int kDeviceKindCount = 18;

// A set of kinds as a 32-bit mask (bit n = kind n). Values above 31 are never members.
class TDeviceKindSet {
 public:
  constexpr TDeviceKindSet() = default;
  constexpr explicit TDeviceKindSet(uint32_t mask) : FMask(mask) {}
  constexpr TDeviceKindSet(std::initializer_list<int> kinds) {
    for (int k : kinds) Include(k);
  }
  static constexpr TDeviceKindSet Range(int first, int last) {
    TDeviceKindSet s;
    for (int k = first; k <= last; ++k) s.Include(k);
    return s;
  }
  constexpr bool Contains(int kind) const { return kind >= 0 && kind < 32 && (FMask >> kind) & 1u; }
  constexpr void Include(int kind) {
    if (kind >= 0 && kind < 32) FMask |= 1u << kind;
  }
  constexpr void Exclude(int kind) {
    if (kind >= 0 && kind < 32) FMask &= ~(1u << kind);
  }
  constexpr bool Empty() const { return FMask == 0; }
  constexpr uint32_t Mask() const { return FMask; }
  constexpr TDeviceKindSet operator*(TDeviceKindSet o) const { return TDeviceKindSet(FMask & o.FMask); }
  constexpr TDeviceKindSet operator+(TDeviceKindSet o) const { return TDeviceKindSet(FMask | o.FMask); }
  constexpr bool operator==(const TDeviceKindSet&) const = default;

 private:
  uint32_t FMask = 0;
};

inline constexpr TDeviceKindSet WintabKinds = TDeviceKindSet::Range(2, 5);
inline constexpr TDeviceKindSet HidKinds = TDeviceKindSet::Range(6, 17);
inline constexpr TDeviceKindSet PadHidKinds = TDeviceKindSet{6} + TDeviceKindSet::Range(9, 17);
inline constexpr TDeviceKindSet EncryptedPadKinds = TDeviceKindSet::Range(9, 17);
inline constexpr TDeviceKindSet TinzelKinds = TDeviceKindSet{11, 12, 14, 15};
inline constexpr TDeviceKindSet AllDeviceKinds = TDeviceKindSet::Range(0, 17);

// The kind of a USB device, dkNoDevice when the ids are unknown.
TDeviceKind DeviceKindFromIds(uint32_t vid, uint32_t pid);
bool IsTabletPCIds(uint32_t vid, uint32_t pid);

// "Pennavox", "dkVireoGlyphRoamix", ... as the description line writes them.
std::string DeviceKindText(int kind);
// The identifier of a kind ("dkWintab"); "unknown(n)" outside the enumeration.
std::string DeviceKindIdentifier(int kind);

}  // namespace pvpad
