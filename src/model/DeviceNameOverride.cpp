/*
 * Keeps a fixed-capacity, mutex-guarded list of (vendor id, product id, name) rows that replace a
 * device's own name. SetName appends a row and GetName scans every row, so the row added last for
 * an id pair wins. globDeviceNameOverride builds one shared instance on first call and fills it
 * from the model table's display names under kSharedVid.
 */
#include "model/DeviceNameOverride.h"

#include <algorithm>
#include <type_traits>

#include "model/ModelTable.h"

namespace pvpad {

// The build fails if the list ever gains destructor work, which the unload promise in the header
// depends on.
static_assert(std::is_trivially_destructible_v<TDeviceNameOverride>);

bool TDeviceNameOverride::SetName(uint32_t vid, uint32_t pid, std::string_view name) {
  std::scoped_lock lock(FLock);
  if (FCount >= kCapacity) return false;
  TDeviceNameOverride_Data& row = FRows[FCount];
  row.VID = vid;
  row.PID = pid;
  // Length is capped at kMaxName (255) so it fits the 8-bit field; a 300-character name keeps its
  // first 255.
  row.Length = static_cast<uint8_t>(std::min(name.size(), kMaxName));
  std::copy_n(name.data(), row.Length, row.Name.data());
  ++FCount;
  return true;
}

bool TDeviceNameOverride::GetName(uint32_t vid, uint32_t pid, std::string& name) const {
  std::scoped_lock lock(FLock);
  bool found = false;
  // The scan does not stop at a match, so a later row for the same ids overrides earlier ones.
  for (int i = 0; i < FCount; ++i) {
    const TDeviceNameOverride_Data& row = FRows[i];
    if (row.VID == vid && row.PID == pid) {
      name.assign(row.Name.data(), row.Length);
      found = true;
    }
  }
  return found;
}

int TDeviceNameOverride::Count() const {
  std::scoped_lock lock(FLock);
  return FCount;
}

TDeviceNameOverride& globDeviceNameOverride() {
  static TDeviceNameOverride list;
  // This static initialiser runs once, even with concurrent first calls. Kinds without a model row
  // add nothing.
  static const bool filled = [] {
    for (TDeviceKind kind : {dkVireoGlyphTinzelM2, dkVireoGlyphRoamix, dkVireoGlyphPlushen, dkVireoGlyphPurevon}) {
      const auto row = FindModelByKind(kind);
      if (row) list.SetName(kSharedVid, row->ProductId, row->DisplayName);
    }
    return true;
  }();
  (void)filled;
  return list;
}

}  // namespace pvpad
