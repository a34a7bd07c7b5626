#pragma once
// The USB ids of the maker's HID pads: one table that the kind rule, the
// virtual devices and the tests all read. The ids are this project's own
// assignment; a real installation adds the vendor's id through the driver
// option that extends the vendor-id lists.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/DeviceKind.h"

namespace pvpad {

// Vendor ids. The shared id stands in both the pad list and the model list.
inline constexpr uint32_t kPadOnlyVid = 0x2A9D;    // first- and third-generation pads only
inline constexpr uint32_t kSharedVid = 0x2A9E;     // pads and models; the display names live under it
inline constexpr uint32_t kModelOnlyVid = 0x2A9F;  // the OEM firm's models
inline constexpr uint32_t kExtraModelVid = 0x2AA0; // a further vendor of the models

// Which vendor list a model's product id is looked up under.
enum class TModelVendorList : uint8_t { Pads, Models };

struct TModelRow {
  TDeviceKind Kind;
  uint32_t ProductId;
  TModelVendorList Vendors;
  // The vendor id a virtual device of this model reports.
  uint32_t DefaultVid;
  std::string_view ProductName;
  // Name shown instead of the device's own, empty when the device's name stands.
  std::string_view DisplayName;
};

// Nine rows: the two pad generations, then the seven models.
inline constexpr std::array<TModelRow, 9> kModelTable{{
    {dkVireoGlyphV1, 0x0101, TModelVendorList::Pads, kSharedVid, "vireoGlyph V1", ""},
    {dkVireoGlyphV3, 0x0103, TModelVendorList::Pads, kSharedVid, "vireoGlyph V3", ""},
    {dkVireoGlyphTinzelM, 0x0211, TModelVendorList::Models, kSharedVid, "vireoGlyph Tinzel M", ""},
    {dkVireoGlyphTinzelM2, 0x0212, TModelVendorList::Models, kSharedVid, "vireoGlyph Tinzel M2",
     "QORVA vireoGlyph Tinzel"},
    {dkVireoGlyphRoamix, 0x0213, TModelVendorList::Models, kSharedVid, "vireoGlyph Roamix",
     "QORVA vireoGlyph Pad Roamix"},
    {dkVireoGlyphPurevon, 0x0214, TModelVendorList::Models, kSharedVid, "vireoGlyph Purevon",
     "QORVA vireoGlyph Pad Purevon"},
    {dkVireoGlyphPlushen, 0x0215, TModelVendorList::Models, kSharedVid, "vireoGlyph Plushen",
     "QORVA vireoGlyph Pad Plushen"},
    {dkVireoGlyphVintor, 0x0216, TModelVendorList::Models, kSharedVid, "vireoGlyph Vintor", ""},
    {dkVireoGlyphVitalix, 0x0217, TModelVendorList::Models, kSharedVid, "vireoGlyph Vitalix", ""},
}};

// The row of a kind, none for kinds without USB ids of their own.
std::optional<TModelRow> FindModelByKind(TDeviceKind kind);

// Vendor ids in the lists when the library loads.
inline constexpr std::array<uint32_t, 2> kPadVidsAtLoad{kPadOnlyVid, kSharedVid};
inline constexpr std::array<uint32_t, 2> kModelVidsAtLoad{kModelOnlyVid, kSharedVid};
inline constexpr std::array<uint32_t, 1> kExtraModelVidsAtLoad{kExtraModelVid};

}  // namespace pvpad
