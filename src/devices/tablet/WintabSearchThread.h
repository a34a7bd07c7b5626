#pragma once
// Asks the tablet layer which tablet it serves and reports it by its name;
// one pass. The Wintab family makes it for the pad search.
#include <functional>
#include <string>

#include "capture/SmartSyncProgressThread.h"

namespace pvpad {

class TWintabSearchThread final : public TSmartSyncProgressThread {
 public:
  // `layerPath`: the tablet layer beside the library; `admission` gives a
  // find's error code (IsPadAllowed).
  TWintabSearchThread(bool synchronizeCallback, bool enableWintabDevices, bool enableTabletPC, std::string layerPath,
                      std::function<int32_t(const TDeviceParams&)> admission);
  ~TWintabSearchThread() override;

 protected:
  void Execute() override;

 private:
  bool FEnableWintabDevices, FEnableTabletPC;
  std::string FLayerPath;
  std::function<int32_t(const TDeviceParams&)> FAdmission;
};

}  // namespace pvpad
