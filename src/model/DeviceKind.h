#pragma once
// Device kinds, the named sets of kinds, and the rule from USB ids to a kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace pvpad {

// The kinds, numbered by their rows' order in model/ModelRows.def.
enum TDeviceKind : uint8_t {
#define PVPAD_MODEL_ROW(kind, ...) kind,
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW
};
inline constexpr int kDeviceKindCount = 0
#define PVPAD_MODEL_ROW(kind, ...) +1
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW
    ;
// The kinds' numbers are what settings strings, the registry and hosts store.
static_assert(dkNoDevice == 0 && dkPennavox == 1 && dkTabletPC == 2 && dkInterlink == 3 && dkWintab == 4 &&
              dkTopaz == 5 && dkVireoGlyphV1 == 6 && dkWacomExternal == 7 && dkWacomTabletPC == 8 &&
              dkVireoGlyphV3 == 9 && dkVireoGlyphTinzel == 10 && dkVireoGlyphTinzelM == 11 &&
              dkVireoGlyphTinzelM2 == 12 && dkVireoGlyphRoamix == 13 && dkVireoGlyphPurevon == 14 &&
              dkVireoGlyphPlushen == 15 && dkVireoGlyphVintor == 16 && dkVireoGlyphVitalix == 17);
static_assert(kDeviceKindCount <= 32, "a kind set holds kinds 0 to 31");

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

// The device family a kind belongs to; the driver's selector maps it to the
// family's object.
enum class TFamilyId : uint8_t { NoDevice = 0, Serial = 1, Wintab = 2, Hid = 3, Digitizer = 4 };
inline constexpr int kFamilyIdCount = 5;

// What a kind's row says about its model beside family and dimensions.
enum TKindFeature : uint8_t {
  kfEncrypted = 1,           // the encrypted pads' protocol
  kfColour = 2,              // the colour pads (the Tinzel display family)
  kfFirstGeneration = 4,     // presence also confirms the identity
  kfTabletPC = 8,            // a tablet computer's own pen: the screen's angle turns its frames
};

// The display resources' file and picture group of a colour or monochrome model.
enum class TResourceGroup : uint8_t { NoResources, TinzelResources, RoamixResources, PurevonResources, VintorResources };

// The display pair of a HID pad with a monochrome display.
enum class TLcdFamily : uint8_t { NoDisplay, FirstGeneration, ThirdGeneration, Roamix, Vintor, Vitalix, Colour };

struct TKindRow {
  TDeviceKind Kind;
  TFamilyId Family;
  int8_t DimensionRow;    // the pad dimension row; -1 for none
  int8_t DimensionRowV1;  // the row of a first-version serial pad
  uint8_t Features;
  TLcdFamily Lcd;
  int16_t MaxPressure;          // the highest pressure of a frame
  const char* FilterName;       // its word in "Allowed device types"; "" for none
  const char* Picture;          // the configuration wizard's picture; "" for none
  const char* PictureV1;        // the same for a serial pad before its second version
  const char* EntryName;        // the wizard's entry name of a tablet; "" for the device's name
  const char* SearchName;       // the pad search's name in the model vendor ids; "" for the device's
  const char* SearchNameExtra;  // the same in the extra model vendor ids
  TResourceGroup Resources;
  constexpr bool Has(TKindFeature f) const { return (Features & f) != 0; }
};

// The kinds' rows, in kind order, from model/ModelRows.def.
inline constexpr std::array<TKindRow, kDeviceKindCount> kKindRows{{
#define PVPAD_MODEL_ROW(kind, family, maker, pid, vendors, vid, name, display, dim, dimV1, features, lcd, pressure, \
                        filter, picture, pictureV1, entry, search, searchExtra, resources)                       \
  {kind,   TFamilyId::family, dim,     dimV1,     uint8_t(features), TLcdFamily::lcd,         pressure,                \
   filter, picture,           pictureV1, entry,   search,            searchExtra,             TResourceGroup::resources},
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW
}};

// The row of a kind; null outside the kinds.
constexpr const TKindRow* ModelRowOfKind(int kind) {
  return kind >= 0 && kind < kDeviceKindCount ? &kKindRows[size_t(kind)] : nullptr;
}

// The kinds whose rows satisfy `pick`.
template <class Pick>
constexpr TDeviceKindSet KindsWhere(Pick pick) {
  TDeviceKindSet set;
  for (const TKindRow& row : kKindRows)
    if (pick(row)) set.Include(row.Kind);
  return set;
}

inline constexpr TDeviceKindSet WintabKinds =
    KindsWhere([](const TKindRow& r) { return r.Family == TFamilyId::Wintab; });
// The kinds reached over HID: the maker's pads and the digitizers.
inline constexpr TDeviceKindSet HidKinds = KindsWhere(
    [](const TKindRow& r) { return r.Family == TFamilyId::Hid || r.Family == TFamilyId::Digitizer; });
// The maker's pads among the HID kinds: all but the digitizers.
inline constexpr TDeviceKindSet PadHidKinds = KindsWhere([](const TKindRow& r) { return r.Family == TFamilyId::Hid; });
inline constexpr TDeviceKindSet EncryptedPadKinds = KindsWhere([](const TKindRow& r) { return r.Has(kfEncrypted); });
inline constexpr TDeviceKindSet TinzelKinds = KindsWhere([](const TKindRow& r) { return r.Has(kfColour); });
inline constexpr TDeviceKindSet AllDeviceKinds = KindsWhere([](const TKindRow&) { return true; });
// Every kind but "no device".
inline constexpr TDeviceKindSet KnownDeviceKinds =
    KindsWhere([](const TKindRow& r) { return r.Family != TFamilyId::NoDevice; });
inline constexpr TDeviceKindSet FirstGenerationKinds =
    KindsWhere([](const TKindRow& r) { return r.Has(kfFirstGeneration); });
inline constexpr TDeviceKindSet TabletPCKinds = KindsWhere([](const TKindRow& r) { return r.Has(kfTabletPC); });
// The digitizers the driver reads itself; the external one is no tablet PC's.
inline constexpr TDeviceKindSet DigitizerKinds(HidKinds.Mask() & ~PadHidKinds.Mask());
inline constexpr TDeviceKindSet ExternalDigitizerKinds(DigitizerKinds.Mask() & ~TabletPCKinds.Mask());

// The kind's row says so; false outside the kinds.
constexpr bool KindHas(int kind, TKindFeature f) {
  const TKindRow* row = ModelRowOfKind(kind);
  return row && row->Has(f);
}

// The kind of a USB device, dkNoDevice when the ids are unknown.
TDeviceKind DeviceKindFromIds(uint32_t vid, uint32_t pid);
bool IsTabletPCIds(uint32_t vid, uint32_t pid);

// "Pennavox", "dkVireoGlyphRoamix", ... as the description line writes them.
std::string DeviceKindText(int kind);
// The identifier of a kind ("dkWintab"); "unknown(n)" outside the enumeration.
std::string DeviceKindIdentifier(int kind);

}  // namespace pvpad
