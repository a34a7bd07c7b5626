#include "devices/display/LcdObjects.h"

#include "state/DriverGlobals.h"

namespace pvpad {

void InstallLCDObjects(std::unique_ptr<TLCDBase> lcd, std::unique_ptr<TLCDHLBase> lcdhl) {
  DriverGlobals& g = Globals();
  TLCDBase* const lcdArgument = lcd.get();
  // The old high-level object still points at the old low-level one until it
  // is replaced; it is freed last.
  std::unique_ptr<TLCDBase> oldLcd = std::move(g.globLCD);
  g.globLCD = lcd ? std::move(lcd) : std::make_unique<TLCDFake>();
  if (!lcdhl) lcdhl = std::make_unique<TLCDHLFake>(g.globLCDHLData.get());
  lcdhl->LCD = lcdArgument;
  std::unique_ptr<TLCDHLBase> oldLcdHl = std::move(g.globLCDHL);
  g.globLCDHL = std::move(lcdhl);
  oldLcdHl.reset();
  oldLcd.reset();
}

}  // namespace pvpad
