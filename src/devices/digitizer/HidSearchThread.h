#pragma once
// Lists the HID pen digitizers in one pass over the HID controller's snapshot.
#include <functional>

#include "capture/SmartSyncProgressThread.h"
#include "devices/digitizer/HidDeviceController.h"

namespace pvpad {

class THIDSearchThread final : public TSmartSyncProgressThread {
 public:
  // `admission` gives a find's error code (IsPadAllowed).
  THIDSearchThread(bool synchronizeCallback, const TJvHidDeviceController& controller, bool enableTabletPC,
                   std::function<int32_t(const TDeviceParams&)> admission);
  ~THIDSearchThread() override;

  // One device of the snapshot; reports it when it is a digitizer the search
  // supports. Public for the tests of the rule.
  void CheckSingleDevice(const THidDeviceSnapshot& device);

 protected:
  void Execute() override;

 private:
  // The stylus test of `node` and its following siblings (`count` of them).
  bool StylusTest(const THidDeviceSnapshot& device, uint16_t node, uint32_t count, int depth);

  const TJvHidDeviceController& FController;
  const bool FEnableTabletPC;
  bool FTabletFound = false;  // the search's own thread
  std::function<int32_t(const TDeviceParams&)> FAdmission;
};

}  // namespace pvpad
