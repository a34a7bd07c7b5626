/*
 * Maps a device kind number to its display name through a table indexed by the kind.
 */
#include "model/DeviceKindNames.h"

#include <iterator>

namespace pvpad {

namespace {

constexpr const char* kDeviceKindDisplayNames[] = {
    "no pad",
    "Pennavox signature device",
    "TabletPC",
    "Interlink",
    "Wintab",
    "Topaz",
    "Pennavox vireoGlyph V1",
    "Wintab (HID)",
    "TabletPC (HID)",
    "Pennavox vireoGlyph V3",
    "Pennavox vireoGlyph Pad Tinzel",
    "Pennavox vireoGlyph Pad Tinzel",
    "Pennavox vireoGlyph Pad Tinzel",
    "Pennavox vireoGlyph Pad Roamix",
    "Pennavox vireoGlyph Pad Purevon",
    "Pennavox vireoGlyph Pad Plushen",
    "Pennavox vireoGlyph Pad Vintor",
    "Pennavox vireoGlyph Pad Vitalix",
};

}  // namespace

std::string DeviceKindDisplayName(unsigned kind) {
  // Because the parameter is unsigned, a negative int passed in converts to a huge value and
  // yields "", just like a number past the table's end.
  return kind < std::size(kDeviceKindDisplayNames) ? kDeviceKindDisplayNames[kind] : "";
}

}  // namespace pvpad
