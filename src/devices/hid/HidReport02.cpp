/*
 * Checks whether a candidate key's newest decrypted report stays within the pad's bounds.
 */
#include "devices/hid/HidReport02.h"

namespace pvpad {

bool THIDReport02Holder::IsValid() const {
  if (Reports.empty()) return true;
  const THIDReport02& r = Reports.back();
  for (int point = 0; point < 2; ++point) {
    // Pressure 256 still passes; 257 fails.
    if (r.XPos(point) > FPDimension->Size[2] || r.YPos(point) > FPDimension->Size[3] || r.ZPressure(point) > 256)
      return false;
  }
  return true;
}

}  // namespace pvpad
