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

std::shared_ptr<TSmoothData> DriverGlobals::SignatureSmoothData() const {
  std::scoped_lock hold(SmoothDataLock);
  return globSignatureSmoothData;
}

void DriverGlobals::ReplaceSignatureSmoothData(std::shared_ptr<TSmoothData> data) {
  {
    std::scoped_lock hold(SmoothDataLock);
    globSignatureSmoothData.swap(data);
  }
  // The old one (in `data`) is freed outside the lock, when no reader holds it.
}

}  // namespace pvpad
