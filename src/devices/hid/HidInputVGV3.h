#pragma once
// The third generation: one interface, the pen-data handler installed while
// the pad is open.
#include "devices/hid/HidInputVGEncrypted.h"

namespace pvpad {

class THidInputVGV3 : public THidInputVGEncrypted {
 public:
  explicit THidInputVGV3(std::string Serial);
  THidInputVGV3(std::string Serial, TPvPadCom& padCom);

  bool Open() override;
  // Removes the handler; the device handle stays, the pad still counts as open.
  void Close() override;
  // Sign mode installs the pen handler again.
  bool SetMode(THidMode Mode) override;
};

}  // namespace pvpad
