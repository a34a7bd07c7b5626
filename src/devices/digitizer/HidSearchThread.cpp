/*
 * Runs one search for HID pen digitizers on its own thread. Execute takes a snapshot of the
 * controller's devices and hands each one to CheckSingleDevice until the thread is terminated.
 * CheckSingleDevice reads the usage page from link-collection node 1 and walks the node tree
 * through StylusTest, looking for a physical Digitizer/Stylus collection. It then decides from the
 * ids and the TabletPC option whether the device is supported, and reports each accepted digitizer
 * with its admission code. FTabletFound persists across the devices of one search, so only the
 * first TabletPC device can be admitted by the option alone.
 */
#include "devices/digitizer/HidSearchThread.h"

#include <cstdio>

#include "base/Log.h"
#include "base/ShortString.h"
#include "model/DeviceKind.h"
#include "model/DeviceParams.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

constexpr uint16_t kSearchPageDigitizer = 0x0D, kSearchUsageStylus = 0x20;
constexpr size_t kSearchMaxValueCaps = 256;

}  // namespace

THIDSearchThread::THIDSearchThread(bool synchronizeCallback, const TJvHidDeviceController& controller,
                                   bool enableTabletPC, std::function<int32_t(const TDeviceParams&)> admission)
    : TSmartSyncProgressThread(synchronizeCallback, "THIDSearchThread"),
      FController(controller),
      FEnableTabletPC(enableTabletPC),
      FAdmission(std::move(admission)) {}

// Waits for Execute to end, so it never runs on after this object's members are destroyed.
THIDSearchThread::~THIDSearchThread() { WaitFor(); }

void THIDSearchThread::Execute() {
  // Progress is a single step: 0 of 1 here, and 1 of 1 once every device has been checked or the
  // thread was terminated.
  SetProgress(1, 0);
  // The search's own handler: a device that cannot be read is skipped.
  const std::vector<THidDeviceSnapshot> devices = FController.Enumerate(&TDefaultHidErrorHandler::DefaultHandler);
  ReportPortAdd(kPortHidDigitizer);
  LogFormat("THIDSearchThread.Execute: NumCheckedInDevices = %u", unsigned(devices.size()));
  LogFormat("THIDSearchThread.Execute: NumCheckedOutDevices = %u", 0u);
  LogFormat("THIDSearchThread.Execute: NumUnpluggedDevices = %u", 0u);
  for (const THidDeviceSnapshot& device : devices) {
    // A termination stops before the next device, but progress still reaches 1 of 1 and OnFinish
    // still runs.
    if (Terminated()) break;
    CheckSingleDevice(device);
  }
  SetProgress(1, 1);
  SetFinished();
  if (OnFinish) {
    Log("THIDSearchThread.Execute: running OnFinish");
    SmartSynchronize(OnFinish);
  }
}

// Visits at most `count` nodes along the sibling chain from `node`, going depth-first into each
// node's children. It stops at a NextSibling of 0 or an index past the node list, and gives up
// beyond kHidMaxNesting levels. The caps of each visited node are only logged; the result depends
// on the node's own usage and type.
bool THIDSearchThread::StylusTest(const THidDeviceSnapshot& d, uint16_t node, uint32_t count, int depth) {
  const auto& nodes = d.Info.Nodes;
  if (depth > kHidMaxNesting) return false;
  for (uint32_t k = 0; k < count && node < nodes.size(); ++k) {
    const THidLinkCollectionNode& n = nodes[node];
    LogFormat("LinkCollectionNodes[%x].LinkUsagePage %x", unsigned(node), unsigned(n.LinkUsagePage));
    LogFormat("LinkCollectionNodes[%x].LinkUsage %x", unsigned(node), unsigned(n.LinkUsage));
    LogFormat("LinkCollectionNodes[%x].CollectionType %x", unsigned(node), unsigned(n.CollectionType));
    std::vector<THidValueCaps> caps;
    GetSpecificValueCaps(d.Info, kHidAny, kHidAny, node, caps, kSearchMaxValueCaps);
    for (const THidValueCaps& c : caps) {
      if (c.IsRange)
        LogFormat("UsagePage 0x%x UsMin%d..UsMax%d ", c.UsagePage, int(c.UsageMin), int(c.UsageMax));
      else
        LogFormat("UsagePage 0x%x Usage %x pmin %d pmax %d lmin %d lmax %d units %x exp %x", c.UsagePage, c.Usage,
                  c.PhysicalMin, c.PhysicalMax, c.LogicalMin, c.LogicalMax, c.Units, c.UnitsExp);
    }
    if (n.LinkUsagePage == kSearchPageDigitizer && n.LinkUsage == kSearchUsageStylus &&
        n.CollectionType == kHidCollectionPhysical)
      return true;
    // A match anywhere below a node ends the whole walk with true.
    if (n.NumberOfChildren > 0 && StylusTest(d, n.FirstChild, n.NumberOfChildren, depth + 1)) return true;
    if (n.NextSibling == 0) break;
    node = n.NextSibling;
  }
  return false;
}

void THIDSearchThread::CheckSingleDevice(const THidDeviceSnapshot& d) {
  const auto& nodes = d.Info.Nodes;
  // Node 1 gives the device's usage page; a device without one is no digitizer.
  if (nodes.size() < 2) {
    Log("THIDSearchThread.CheckSingleDevice: VendorID = 0x" + HexText(d.VendorID, 4) + ", ProductID = 0x" +
        HexText(d.ProductID, 4) + " has no link collection 1; skipped.");
    return;
  }
  const uint16_t usagePage = nodes[1].LinkUsagePage;
  const TDeviceKind idKind = DeviceKindFromIds(d.VendorID, d.ProductID);
  // The external digitizer kinds are supported by their ids alone; the TabletPC path below can
  // only add support, never remove it.
  bool supported = ExternalDigitizerKinds.Contains(idKind);
  // Node 0, then its siblings, until one passes.
  bool stylus = false;
  for (uint16_t node = 0; node < nodes.size();) {
    stylus = StylusTest(d, node, 1, 0);
    if (stylus || nodes[node].NextSibling == 0) break;
    node = nodes[node].NextSibling;
  }
  // Only a device the TabletPC capture reads (by its ids) is found as one; a
  // kind-7 tablet with a stylus stays kind 7.
  const bool tabletPC = stylus && IsTabletPCIds(d.VendorID, d.ProductID);
  Log(std::string("THIDSearchThread.CheckSingleDevice: TabletPC is ") + (tabletPC ? "True" : "False"));
  // Only the first TabletPC device of a search gets here. For example, with FEnableTabletPC set
  // and two TabletPC devices present, the first becomes supported, and the second only if its ids
  // map to an external kind.
  if (tabletPC && !FTabletFound) {
    FTabletFound = true;
    supported = supported || FEnableTabletPC;
  }
  Log("THIDSearchThread.CheckSingleDevice: the following device found. VendorID = 0x" + HexText(d.VendorID, 4) +
      ", ProductID = 0x" + HexText(d.ProductID, 4) + ", Usage = 0x" + HexText(usagePage, 4) +
      ", UniqueID = " + platform::AnsiToUtf8(d.SerialNumber));
  if (supported) Log("THIDSearchThread.Execute: Supported device detected.");
  // A device needs both the Digitizer page at node 1 and support; either failure ends the check
  // here with nothing reported.
  if (usagePage != kSearchPageDigitizer || !supported) {
    Log("THIDSearchThread.CheckSingleDevice: Device Found is false");
    return;
  }
  TDeviceParams params;
  SetDefaultDeviceParams(params);
  params.Kind = idKind;
  params.PortNumber = kPortHidDigitizer;
  params.DeviceName = d.VendorName + " " + d.ProductName;
  if (tabletPC) {
    params.DeviceName = "TabletPC HID";
    params.Kind = dkWacomTabletPC;
  }
  // HasID follows the id kind even when Kind has been replaced by the TabletPC kind above.
  params.HasID = FirstGenerationKinds.Contains(idKind);
  params.HID_VID = d.VendorID;
  params.HID_PID = d.ProductID;
  params.HID_Usage = usagePage;
  params.DeviceVersion = int32_t(d.Version);
  params.UniqueID = d.SerialNumber;
  Log("THIDSearchThread.CheckSingleDevice: Device Found is true");
  // Without an admission function the code is 0.
  const int32_t code = FAdmission ? FAdmission(params) : 0;
  ReportDevice(params, code);
}

}  // namespace pvpad
