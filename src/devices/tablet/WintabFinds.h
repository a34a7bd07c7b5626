#pragma once
// What the Wintab search reports for the tablet the layer serves, by its name.
#include <string>
#include <vector>

#include "model/DeviceKind.h"

namespace pvpad {

// The kinds of the finds: none named: one kind 0; "interlink" or "epad": 3;
// "topaz": 5; "wacom": 2 with TabletPC enabled, then 4 with Wintab devices
// enabled; any other name: 4 with Wintab devices enabled (one find: a tablet
// is one device, not one of each Wintab kind).
std::vector<TDeviceKind> WintabFindKinds(const std::string& name, bool enableWintabDevices, bool enableTabletPC);

}  // namespace pvpad
