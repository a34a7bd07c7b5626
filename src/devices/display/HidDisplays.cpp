/*
 * Builds the pair of low-level and high-level displays for a HID pad from its display family,
 * logging which classes it creates. Each family fills both members of TLCDPair, with two
 * exceptions: Colour sets only LCDHL and leaves LCD null, and NoDisplay leaves both empty. The
 * three black-and-white families share one template, which is also the only path that passes the
 * physical display size.
 */
#include "devices/display/HidDisplays.h"

#include "base/FileLog.h"
#include "devices/display/LcdHlHid.h"
#include "devices/display/LcdVG.h"

namespace pvpad {
namespace {

// Low gets the port plus the logical and physical width and height, while High gets only the
// shared data pointer. The log line is written before either object is constructed.
template <class Low, class High>
TLCDPair BlackAndWhitePair(TLCDPadPort& port, const TPadDimension& d, TLCDHLData* data, const char* line) {
  GetFileLog().AddLine(line);
  TLCDPair pair;
  pair.LCD = std::make_unique<Low>(port, d.LcdWidthLogical, d.LcdHeightLogical, d.LcdWidthPhysical,
                                   d.LcdHeightPhysical);
  pair.LCDHL = std::make_unique<High>(data);
  return pair;
}

}  // namespace

TLCDPair MakeMonochromeHidDisplay(TLcdFamily display, TLCDPadPort& port, const TPadDimension& d,
                                  TLCDHLData* data) {
  TLCDPair pair;
  // A family value outside the listed cases matches no label and falls through to the empty pair
  // returned at the end.
  switch (display) {
    case TLcdFamily::NoDisplay: break;
    case TLcdFamily::FirstGeneration:
      GetFileLog().AddLine("StartRead2: creating TLCDHID.");
      pair.LCD = std::make_unique<TLCDHID>(port, d.LcdWidthLogical, d.LcdHeightLogical);
      pair.LCDHL = std::make_unique<TLCDHLHID>(data);
      break;
    case TLcdFamily::ThirdGeneration: {
      GetFileLog().AddLine("StartRead2: creating TLCDVGV3.");
      pair.LCD = std::make_unique<TLCDVGV3>(port, d.LcdWidthLogical, d.LcdHeightLogical);
      pair.LCDHL = std::make_unique<TLCDHLVGV3>(data);
      break;
    }
    case TLcdFamily::Roamix:
      return BlackAndWhitePair<TLCDVGRoamix, TLCDHLVGRoamix>(port, d, data, "StartRead2: creating TLCDVGRoamix.");
    case TLcdFamily::Vintor:
      return BlackAndWhitePair<TLCDVGVintor, TLCDHLVGVintor>(port, d, data, "StartRead2: creating TLCDVGVintor.");
    case TLcdFamily::Vitalix:
      return BlackAndWhitePair<TLCDVGVitalix, TLCDHLVGVitalix>(port, d, data,
                                                               "StartRead2: creating TLCDVGVitalix.");
    case TLcdFamily::Colour:
      GetFileLog().AddLine("StartRead2: creating TLCDHLVGTinzel.");
      // The colour display gets the port directly, since there is no low-level object to draw
      // through.
      pair.LCDHL = std::make_unique<TLCDHLVGTinzel>(data, port);
      break;
  }
  return pair;
}

}  // namespace pvpad
