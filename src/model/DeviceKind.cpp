/*
 * Turns USB vendor and product ids into a device kind, and kinds into text. DeviceKindFromIds
 * looks the product id up in the model table and checks the vendor against that row's vendor list,
 * then lets fixed Wacom and tablet-PC id pairs override the result. The text functions fall back
 * to the kind's enumerator name.
 */
#include "model/DeviceKind.h"

#include "model/ModelTable.h"
#include "model/VidsArray.h"

namespace pvpad {

namespace {
constexpr uint32_t kWacomVid = 0x056A;
constexpr uint32_t kWacomExternalPid = 0x0062;
constexpr uint32_t kTabletPCOtherVid = 0x1B96;

constexpr const char* kKindIdentifiers[kDeviceKindCount] = {
#define PVPAD_MODEL_ROW(kind, ...) #kind,
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW
};
}  // namespace

bool IsTabletPCIds(uint32_t vid, uint32_t pid) {
  if (vid == kWacomVid) return pid == 0x1001 || pid == 0x1002 || pid == 0x00E6;
  return vid == kTabletPCOtherVid && pid == 0x0006;
}

TDeviceKind DeviceKindFromIds(uint32_t vid, uint32_t pid) {
  TDeviceKind kind = dkNoDevice;
  const bool padVendor = PadVids().IsValid(vid);
  const bool modelVendor = ModelVids().IsValid(vid) || ExtraModelVids().IsValid(vid);
  for (const TModelRow& row : kModelTable) {
    if (row.ProductId != pid) continue;
    // A later row that matches both the product id and the vendor overwrites an earlier one, so
    // the last match wins.
    if (row.Vendors == TModelVendorList::Pads ? padVendor : modelVendor) kind = row.Kind;
  }
  // These checks run after the table, so these id pairs override any matching row; the external
  // Wacom pair is checked last.
  if (IsTabletPCIds(vid, pid)) kind = dkWacomTabletPC;
  if (vid == kWacomVid && pid == kWacomExternalPid) kind = dkWacomExternal;
  return kind;
}

std::string DeviceKindIdentifier(int kind) {
  if (kind >= 0 && kind < kDeviceKindCount) return kKindIdentifiers[kind];
  return "unknown(" + std::to_string(kind) + ")";
}

std::string DeviceKindText(int kind) {
  switch (kind) {
    case dkNoDevice: return "no device";
    case dkPennavox: return "Pennavox";
    case dkTabletPC: return "TabletPC";
    case dkInterlink: return "Interlink";
    case dkWintab: return "Wintab";
    case dkTopaz: return "Topaz";
    case dkWacomExternal: return "Wacom (external)";
    case dkWacomTabletPC: return "Wacom (TabletPC)";
    // Any other kind gives its identifier, so 13 gives "dkVireoGlyphRoamix".
    default: return DeviceKindIdentifier(kind);
  }
}

}  // namespace pvpad
