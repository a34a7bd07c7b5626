#pragma once
// The virtual HID pad's configuration for a model row's kind: its product
// name and ids, and a serial number of the test's own.
#include <string>

#include "VirtualHidPad.h"
#include "model/ModelTable.h"

namespace padcom {

inline TVirtualPadConfig PadConfigOfKind(pvpad::TDeviceKind kind, const std::string& serial) {
  const auto row = pvpad::FindModelByKind(kind);
  TVirtualPadConfig c;
  c.Kind = std::string(row->ProductName);
  c.VendorId = row->DefaultVid;
  c.ProductId = row->ProductId;
  c.Serial = serial;
  return c;
}

}  // namespace padcom
