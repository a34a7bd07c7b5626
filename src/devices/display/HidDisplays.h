#pragma once
// The display pair of a HID pad, by the lcd column of its kind's row
// (TLcdFamily); the colour pads have no low-level display (placeholder).
#include <memory>

#include "devices/display/LcdBase.h"
#include "devices/display/LcdHl.h"
#include "devices/display/LcdHlHid.h"
#include "devices/display/LcdPadPort.h"
#include "model/DeviceKind.h"
#include "model/PadDimension.h"

namespace pvpad {

struct TLCDPair {
  std::unique_ptr<TLCDBase> LCD;
  std::unique_ptr<TLCDHLBase> LCDHL;
};

// The pair over `port` (borrowed: the pair goes before the pad object does),
// with the logical display size of `dimension` (and the physical one for the
// black-and-white models); logs "StartRead2: creating ...". Empty for None.
TLCDPair MakeMonochromeHidDisplay(TLcdFamily display, TLCDPadPort& port, const TPadDimension& dimension,
                                  TLCDHLData* data);

}  // namespace pvpad
