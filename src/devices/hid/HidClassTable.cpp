/*
 * Maps each device kind to the function that builds its HID input object, one row per entry of
 * ModelRows.def. A lookup for a kind without a row gets NoHidClass, which builds nothing, and
 * installing registers every real maker with the factory.
 */
#include "devices/hid/HidClassTable.h"

#include <array>

#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVGV1.h"

namespace pvpad {
namespace {

struct THidClassRow {
  TDeviceKind Kind;
  THidClassMaker Make;
};

constexpr std::array<THidClassRow, kDeviceKindCount> kHidClasses{{
#define PVPAD_MODEL_ROW(kind, family, maker, ...) {kind, &maker},
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW
}};

}  // namespace

std::unique_ptr<THidInputBase> NoHidClass(uint32_t, const std::string&, const THidV1KeyServices&) { return nullptr; }

THidClassMaker HidClassMakerOfKind(int kind) {
  for (const THidClassRow& row : kHidClasses)
    if (row.Kind == kind) return row.Make;
  return &NoHidClass;
}

void InstallHidClasses(const THidV1KeyServices& keys) {
  for (const THidClassRow& row : kHidClasses) {
    if (row.Make == &NoHidClass) continue;
    // keys is captured by copy, so each registered closure keeps its own services after the
    // caller's object is gone.
    THidInputFactory::RegisterClass(row.Kind, [make = row.Make, keys](uint32_t vid, const std::string& serial) {
      return make(vid, serial, keys);
    });
  }
}

}  // namespace pvpad
