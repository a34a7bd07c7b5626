#pragma once
// Lists the maker's HID pads through the pad-communication library; holds a
// use of the library for its whole pass, so it cannot be unloaded meanwhile.
#include <functional>
#include <string>

#include "bindings/PvPadCom.h"
#include "capture/SmartSyncProgressThread.h"

namespace pvpad {

// The display name of a pad of kinds 11 to 17 by its vendor list; empty when
// the pad's own name stands.
std::string PvPadComDisplayName(TDeviceKind kind, uint32_t vid);

class TPvPadComSearchThread final : public TSmartSyncProgressThread {
 public:
  // `admission` gives a find's error code (IsPadAllowed).
  TPvPadComSearchThread(bool synchronizeCallback, TPvPadCom& padCom,
                        std::function<int32_t(const TDeviceParams&)> admission);
  ~TPvPadComSearchThread() override;

 protected:
  void Execute() override;

 private:
  void CheckSingleDevice(TDeviceHandle device);

  TPvPadCom& FPadCom;
  TPvPadComUse FUse;
  std::function<int32_t(const TDeviceParams&)> FAdmission;
};

}  // namespace pvpad
