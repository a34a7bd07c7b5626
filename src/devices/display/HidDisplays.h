#pragma once
// The display pair of a HID pad with a monochrome display, by the display
// column of its model row.
#include <memory>

#include "devices/display/LcdBase.h"
#include "devices/display/LcdHl.h"
#include "devices/display/LcdHlHid.h"
#include "devices/display/LcdPadPort.h"
#include "model/PadDimension.h"

namespace pvpad {

enum class TMonochromeHidDisplay : uint8_t { None, FirstGeneration, ThirdGeneration, Roamix, Vintor, Vitalix };

struct TLCDPair {
  std::unique_ptr<TLCDBase> LCD;
  std::unique_ptr<TLCDHLBase> LCDHL;
};

// The pair over `port` (borrowed: the pair goes before the pad object does),
// with the logical display size of `dimension` (and the physical one for the
// black-and-white models); logs "StartRead2: creating ...". Empty for None.
TLCDPair MakeMonochromeHidDisplay(TMonochromeHidDisplay display, TLCDPadPort& port, const TPadDimension& dimension,
                                  TLCDHLData* data);

}  // namespace pvpad
