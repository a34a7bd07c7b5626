/*
 * Turns a scan of the hidraw nodes into device snapshots. Each node's report descriptor is parsed,
 * and every top-level collection it yields becomes its own entry with the node's ids, names,
 * version and path. A node the scan skipped, or one whose descriptor is refused, goes to the
 * caller's handler. Unless the handler marks it handled, it is also logged; either way it adds no
 * entry.
 */
#include "devices/digitizer/HidDeviceController.h"

#include "base/Log.h"
#include "platform/Codepage.h"
#include "platform/HidRaw.h"

namespace pvpad {

std::vector<THidDeviceSnapshot> TJvHidDeviceController::Enumerate(const TDeviceCreateErrorEvent& onError) const {
  std::vector<std::string> skipped;
  const std::vector<platform::THidRawDevice> nodes = platform::EnumerateHidRaw(platform::HidRawRoots(), &skipped);
  const auto failed = [&onError](const std::string& message) {
    bool handled = false;
    // An empty handler leaves handled false, so the message is logged.
    if (onError) onError(message, handled);
    if (!handled) Log("TJvHidDeviceController.Enumerate: device skipped: " + message);
  };
  for (const std::string& s : skipped) failed(s);
  std::vector<THidDeviceSnapshot> devices;
  for (const platform::THidRawDevice& node : nodes) {
    std::vector<THidCollectionInfo> collections;
    const uint32_t status =
        ParseHidReportDescriptor(node.ReportDescriptor.data(), node.ReportDescriptor.size(), collections);
    if (status != kHidpStatusSuccess) {
      // A refused descriptor drops the whole node, including any collections it might have had.
      failed(node.Node + ": report descriptor refused");
      continue;
    }
    // A node with several top-level collections gives several snapshots that share one Path.
    for (THidCollectionInfo& info : collections) {
      THidDeviceSnapshot d;
      d.VendorID = node.Ids.Vid;
      d.ProductID = node.Ids.Pid;
      // A USB device names its maker and product; others only have the HID name.
      d.VendorName = platform::Utf8ToAnsi(node.Manufacturer);
      d.ProductName = platform::Utf8ToAnsi(node.Product.empty() ? node.Ids.Name : node.Product);
      d.SerialNumber = platform::Utf8ToAnsi(node.Ids.Uniq);
      // A device that reports no version gets 0.
      d.Version = node.HasVersion ? node.Version : 0;
      d.Path = node.Path;
      d.Info = std::move(info);
      devices.push_back(std::move(d));
    }
  }
  return devices;
}

}  // namespace pvpad
