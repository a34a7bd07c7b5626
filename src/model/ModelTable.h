#pragma once
// The USB ids of the maker's HID pads: one table that the kind rule, the
// virtual devices and the tests all read. The ids are this project's own
// assignment; a real installation adds the vendor's id through the driver
// option that extends the vendor-id lists.
#include <array>
#include <cstddef>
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
// Every one of them: what the pad-communication library enumerates and the udev rule opens.
inline constexpr std::array<uint32_t, 4> kPadVendorIds{kPadOnlyVid, kSharedVid, kModelOnlyVid, kExtraModelVid};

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

namespace model_rows {

struct TIdRow {
  TModelRow Row;
  bool HasIds;
};
inline constexpr std::array<TIdRow, kDeviceKindCount> kIdRows{{
#define PVPAD_MODEL_ROW(kind, family, maker, pid, vendors, vid, name, display, ...) \
  {{kind, pid, TModelVendorList::vendors, vid, name, display}, pid != 0},
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW
}};

constexpr size_t IdRowCount() {
  size_t n = 0;
  for (const TIdRow& r : kIdRows) n += r.HasIds ? 1 : 0;
  return n;
}

constexpr std::array<TModelRow, IdRowCount()> IdRows() {
  std::array<TModelRow, IdRowCount()> rows{};
  size_t i = 0;
  for (const TIdRow& r : kIdRows)
    if (r.HasIds) rows[i++] = r.Row;
  return rows;
}

}  // namespace model_rows

// The kinds with USB ids of their own, in kind order: the two pad
// generations, then the models.
inline constexpr std::array<TModelRow, model_rows::IdRowCount()> kModelTable = model_rows::IdRows();

// The row of a kind, none for kinds without USB ids of their own.
std::optional<TModelRow> FindModelByKind(TDeviceKind kind);

// Vendor ids in the lists when the library loads.
inline constexpr std::array<uint32_t, 2> kPadVidsAtLoad{kPadOnlyVid, kSharedVid};
inline constexpr std::array<uint32_t, 2> kModelVidsAtLoad{kModelOnlyVid, kSharedVid};
inline constexpr std::array<uint32_t, 1> kExtraModelVidsAtLoad{kExtraModelVid};

}  // namespace pvpad
