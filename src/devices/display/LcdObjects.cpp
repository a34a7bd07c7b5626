/*
 * Swaps the driver's pair of display objects under DisplayLock and shows the capture start picture
 * through the installed high-level object.
 */
#include "devices/display/LcdObjects.h"

namespace pvpad {

void InstallLCDObjects(std::unique_ptr<TLCDBase> lcd, std::unique_ptr<TLCDHLBase> lcdhl) {
  DriverGlobals& g = Globals();
  TLCDBase* const lcdArgument = lcd.get();
  if (!lcdhl) lcdhl = std::make_unique<TLCDHLFake>(g.globLCDHLData.get());
  lcdhl->LCD = lcdArgument;
  if (!lcd) lcd = std::make_unique<TLCDFake>();
  std::unique_ptr<TLCDBase> oldLcd;
  std::unique_ptr<TLCDHLBase> oldLcdHl;
  {
    // Only the swap happens under the lock; the old objects are destroyed after it is released.
    std::scoped_lock hold(g.DisplayLock);
    oldLcd = std::move(g.globLCD);
    g.globLCD = std::move(lcd);
    oldLcdHl = std::move(g.globLCDHL);
    g.globLCDHL = std::move(lcdhl);
  }
  // The old high-level object points at the old low-level one: freed first.
  oldLcdHl.reset();
  oldLcd.reset();
}

void ShowCaptureStartDisplay() {
  DriverGlobals& g = Globals();
  WithLCD([&](TLCDBase&, TLCDHLBase& hl) {
    // Both saved image and saved text are asked for, and the default-picture switch decides
    // whether a pad without an extra image is cleared.
    if (g.globLCDHLData) hl.Clear(g.globLCDHLData->ShowDefaultPicture, true, true);
  });
}

}  // namespace pvpad
