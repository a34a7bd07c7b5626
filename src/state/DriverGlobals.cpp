/*
 * Clears the pad identity under ValueLock, then zeroes its change count outside it.
 */
#include "state/DriverGlobals.h"

#include "model/PID.h"

namespace pvpad {

void ResetPID(DriverGlobals& g) {
  {
    std::scoped_lock hold(g.ValueLock);
    ClearPID(g.globPID);
  }
  g.PIDChangeCount = 0;
}

}  // namespace pvpad
