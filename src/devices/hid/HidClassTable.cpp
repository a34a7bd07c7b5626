#include "devices/hid/HidClassTable.h"

#include <array>
#include <memory>

#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVGEncryptedM.h"
#include "devices/hid/HidInputVGV3.h"

namespace pvpad {

namespace {

using TMake = std::unique_ptr<THidInputBase> (*)(uint32_t Vid, const std::string& Serial);

struct THidClassRow {
  TDeviceKind Kind;
  TMake Make;
};

// Kind -> class; the third generation fixes its vendor id, the models take the request's.
constexpr std::array<THidClassRow, 4> kHidClasses{{
    {dkVireoGlyphV3, [](uint32_t, const std::string& serial) -> std::unique_ptr<THidInputBase> {
       return std::make_unique<THidInputVGV3>(serial);
     }},
    {dkVireoGlyphRoamix, [](uint32_t vid, const std::string& serial) -> std::unique_ptr<THidInputBase> {
       return std::make_unique<THidInputVGRoamix>(vid, serial);
     }},
    {dkVireoGlyphVintor, [](uint32_t vid, const std::string& serial) -> std::unique_ptr<THidInputBase> {
       return std::make_unique<THidInputVGVintor>(vid, serial);
     }},
    {dkVireoGlyphVitalix, [](uint32_t vid, const std::string& serial) -> std::unique_ptr<THidInputBase> {
       return std::make_unique<THidInputVGVitalix>(vid, serial);
     }},
}};

}  // namespace

void InstallHidClasses() {
  for (const THidClassRow& row : kHidClasses) THidInputFactory::RegisterClass(row.Kind, row.Make);
}

}  // namespace pvpad
