#pragma once
// What each virtual HID pad model looks like beside the model table's ids:
// its generation, interfaces, ink raster, pressure range, clock
// and firmware record. The driver never reads this table; tests do.
#include <array>
#include <cstdint>
#include <string_view>

#include "model/ModelTable.h"
#include "model/PadDimensionRows.h"

namespace padcom {

enum class TPadFamily : uint8_t { Basic, Encrypted, FirstGeneration };
// Where the answer to command 18 carries width and height.
enum class TBitmapParamLayout : uint8_t { Payload, AddressLength };

struct TVirtualFirmware {
  uint32_t Major, Minor, Patch, Revision;
  std::array<char, 4> Manufacturer;
};

struct TVirtualModel {
  pvpad::TDeviceKind Kind;
  TPadFamily Family;
  uint32_t Interfaces;
  std::array<std::string_view, 3> InterfaceNames;
  uint16_t RasterWidth, RasterHeight;  // the ink raster, even widths (0 x 0: none)
  uint16_t MaxPressure;
  bool HasClock;
  TVirtualFirmware Firmware;
  TBitmapParamLayout BitmapParam;
};

// The generation and the product name come from the kind's model rows.
constexpr TPadFamily GenerationOf(pvpad::TDeviceKind kind) {
  const pvpad::TKindRow* row = pvpad::ModelRowOfKind(kind);
  if (row && row->Has(pvpad::kfFirstGeneration)) return TPadFamily::FirstGeneration;
  if (row && row->Has(pvpad::kfEncrypted)) return TPadFamily::Encrypted;
  return TPadFamily::Basic;
}
// The models with a colour display (ColourGeneration.h).
constexpr bool IsColourModel(pvpad::TDeviceKind kind) {
  const pvpad::TKindRow* row = pvpad::ModelRowOfKind(kind);
  return row && row->Has(pvpad::kfColour);
}
constexpr std::string_view ProductNameOf(pvpad::TDeviceKind kind) {
  for (const pvpad::TModelRow& row : pvpad::kModelTable)
    if (row.Kind == kind) return row.ProductName;
  return {};
}

inline constexpr std::array<TVirtualModel, 9> kVirtualModels{{
    {pvpad::dkVireoGlyphV1, GenerationOf(pvpad::dkVireoGlyphV1), 1, {ProductNameOf(pvpad::dkVireoGlyphV1), "", ""}, 0, 0, 255, true,
     {0, 0, 0, 0, {0, 0, 0, 0}}, TBitmapParamLayout::Payload},
    {pvpad::dkVireoGlyphV3, GenerationOf(pvpad::dkVireoGlyphV3), 1, {ProductNameOf(pvpad::dkVireoGlyphV3), "", ""}, 690, 184, 1023, true,
     {2, 5, 3, 1400, {'P', 'V', 'X', 0}}, TBitmapParamLayout::Payload},
    {pvpad::dkVireoGlyphRoamix, GenerationOf(pvpad::dkVireoGlyphRoamix), 3, {ProductNameOf(pvpad::dkVireoGlyphRoamix), "Interface 2", "vireoGlyph Roamix Data"}, 320, 160, 1023, false,
     {1, 8, 0, 1310, {'P', 'V', 'X', 'R'}}, TBitmapParamLayout::AddressLength},
    {pvpad::dkVireoGlyphVintor, GenerationOf(pvpad::dkVireoGlyphVintor), 3, {ProductNameOf(pvpad::dkVireoGlyphVintor), "Interface 2", "vireoGlyph Vintor Data"}, 400, 240, 2047, false,
     {1, 9, 2, 1500, {'P', 'V', 'X', 'V'}}, TBitmapParamLayout::AddressLength},
    {pvpad::dkVireoGlyphVitalix, GenerationOf(pvpad::dkVireoGlyphVitalix), 3, {ProductNameOf(pvpad::dkVireoGlyphVitalix), "Interface 2", "vireoGlyph Vitalix Data"}, 640, 400, 4095, false,
     {3, 1, 7, 2100, {'P', 'V', 'X', 0}}, TBitmapParamLayout::AddressLength},
    {pvpad::dkVireoGlyphTinzelM, GenerationOf(pvpad::dkVireoGlyphTinzelM), 3, {ProductNameOf(pvpad::dkVireoGlyphTinzelM), "Interface 2", "vireoGlyph Tinzel M Data"}, 640, 480, 1023, true,
     {2, 1, 4, 1700, {'P', 'V', 'X', 'T'}}, TBitmapParamLayout::AddressLength},
    {pvpad::dkVireoGlyphTinzelM2, GenerationOf(pvpad::dkVireoGlyphTinzelM2), 3, {ProductNameOf(pvpad::dkVireoGlyphTinzelM2), "Interface 2", "vireoGlyph Tinzel M2 Data"}, 640, 480, 1023, true,
     {2, 2, 0, 1800, {'P', 'V', 'X', 'T'}}, TBitmapParamLayout::AddressLength},
    {pvpad::dkVireoGlyphPurevon, GenerationOf(pvpad::dkVireoGlyphPurevon), 3, {ProductNameOf(pvpad::dkVireoGlyphPurevon), "Interface 2", "vireoGlyph Purevon Data"}, 480, 272, 1023, false,
     {2, 3, 1, 1900, {'P', 'V', 'X', 'P'}}, TBitmapParamLayout::AddressLength},
    {pvpad::dkVireoGlyphPlushen, GenerationOf(pvpad::dkVireoGlyphPlushen), 3, {ProductNameOf(pvpad::dkVireoGlyphPlushen), "Interface 2", "vireoGlyph Plushen Data"}, 480, 272, 2047, true,
     {2, 4, 2, 2000, {'P', 'V', 'X', 'L'}}, TBitmapParamLayout::AddressLength},
}};

// The pen area in device units is the kind's pad dimension row, so a pad
// reports within the sensor box the driver reads for it (every HID row
// starts at 0, 0).
constexpr uint16_t PenMaxX(const TVirtualModel& model) {
  const pvpad::TPadDimension* d = pvpad::DefaultPadDimensionOfKind(model.Kind);
  return d ? uint16_t(d->Size[2]) : 0;
}
constexpr uint16_t PenMaxY(const TVirtualModel& model) {
  const pvpad::TPadDimension* d = pvpad::DefaultPadDimensionOfKind(model.Kind);
  return d ? uint16_t(d->Size[3]) : 0;
}

// The row of a kind; null for a kind modelled only by the basic commands.
inline const TVirtualModel* FindVirtualModel(pvpad::TDeviceKind kind) {
  for (const TVirtualModel& model : kVirtualModels)
    if (model.Kind == kind) return &model;
  return nullptr;
}

}  // namespace padcom
