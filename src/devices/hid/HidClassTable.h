#pragma once
// Which class the factory makes for a device kind: the maker each row of
// model/ModelRows.def names, defined in its class's own .cpp (a row naming a
// maker nobody defines fails to link). Start-up installs the table into the
// factory before the factory exists.
#include <cstdint>
#include <memory>
#include <string>

#include "model/DeviceKind.h"

namespace pvpad {

class THidInputBase;
struct THidV1KeyServices;

#define PVPAD_MODEL_ROW(kind, family, maker, ...) \
  std::unique_ptr<THidInputBase> maker(uint32_t Vid, const std::string& Serial, const THidV1KeyServices& keys);
#include "model/ModelRows.def"
#undef PVPAD_MODEL_ROW

// The maker of a kind's row; NoHidClass for a kind without a class.
using THidClassMaker = std::unique_ptr<THidInputBase> (*)(uint32_t Vid, const std::string& Serial,
                                                          const THidV1KeyServices& keys);
THidClassMaker HidClassMakerOfKind(int kind);

// Registers the class of every row with one (replacing what was there); the
// first generation's objects get `keys`.
void InstallHidClasses(const THidV1KeyServices& keys);

}  // namespace pvpad
