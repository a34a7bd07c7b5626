/*
 * Stores progress and forwards progress, device finds and port additions to the owner's callbacks
 * through SmartSynchronize, skipping any event whose callback is unset.
 */
#include "capture/SmartSyncProgressThread.h"

namespace pvpad {

void TSmartSyncProgressThread::SetProgress(int32_t max, int32_t position) {
  ProgressMax = max;
  ProgressPos = position;
  // The lambda captures by reference; SmartSynchronize returns only after it ran, so the locals
  // stay valid.
  if (OnProgress) SmartSynchronize([&] { OnProgress(max, position); });
}

void TSmartSyncProgressThread::ReportDevice(const TDeviceParams& params, int32_t errorCode) {
  if (!OnDeviceFound) return;
  const TDeviceParams copy = params;
  SmartSynchronize([&] { OnDeviceFound(copy, errorCode); });
}

void TSmartSyncProgressThread::ReportPortAdd(int32_t portNumber) {
  if (OnPortAdd) SmartSynchronize([&] { OnPortAdd(portNumber); });
}

}  // namespace pvpad
