// The windows' driver services over the library's own exports and driver
// calls, installed when the library loads.
#include "api/WindowServicesFill.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "PVPad.h"
#include "base/FileLog.h"
#include "base/Log.h"
#include "devices/display/LcdObjects.h"
#include "devices/serial/PortProbe.h"
#include "devices/serial/SerialFamily.h"
#include "devices/tablet/Tablet.h"
#include "driver/CaptureControl.h"
#include "driver/DeviceFamilies.h"
#include "driver/LibraryRoot.h"
#include "driver/PadIdentity.h"
#include "driver/Startup.h"
#include "driver/WizardSearch.h"
#include "model/DeviceKindFilter.h"
#include "model/ParamStrParser.h"
#include "windows/WindowServices.h"

namespace pvpad {
namespace {

// Builds a 256-byte length-prefixed string: byte 0 holds the length and the text follows. Text
// over 255 bytes is cut, so a 300-byte type keeps its first 255 bytes and a length byte of 255.
std::vector<unsigned char> ShortOf(const std::string& text) {
  std::vector<unsigned char> s(256, 0);
  const size_t n = std::min<size_t>(text.size(), 255);
  s[0] = static_cast<unsigned char>(n);
  std::memcpy(s.data() + 1, text.data(), n);
  return s;
}

// Reads s[0] bytes after the length byte; a zero length gives an empty string.
std::string FromShortText(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace

// Each service is a lambda over the library's exports or driver state. Most call InitializeDLL
// first, since windows may use them before any export has run. The filled table is moved into
// InstallWindowServices at the end.
void InstallDriverWindowServices() {
  TWindowServices s;
  s.MakeWizardSearch = [](const TWizardSearchRequest& request, TWizardSearchEvents events) {
    InitializeDLL();
    return MakeWizardPadSearch(request, std::move(events));
  };
  s.ReadPID = [] {
    InitializeDLL();
    DriverGlobals& g = Globals();
    // Read under ValueLock so the window sees the PID as a whole, not half-written.
    std::scoped_lock hold(g.ValueLock);
    return g.globPID;
  };
  s.SetOEMType = [](uint8_t oemType) {
    InitializeDLL();
    Globals().OEMType = oemType;
  };
  s.SetCom = [](uint8_t port) { ::setCom(port); };
  // checkCom's steps, with the window's stop event.
  s.CheckCom = [](uint8_t port, platform::Event* stop) {
    Log("CheckCom: Entering.");
    InitializeDLL();
    // Cut to 255 characters, the most a length-prefixed short string can carry.
    std::string answer = SerialCheckComPort(port, stop).substr(0, 255);
    Log("CheckCom: Exiting.");
    return answer;
  };
  s.SetPadType = [](const std::string& type) {
    auto text = ShortOf(type);
    ::setPadType(text.data());
  };
  s.EnumPorts = [] {
    // 256 zeroed short strings give enumPorts room to fill. Entries left empty, or holding "0",
    // are skipped.
    std::vector<PVShortString> ports(256);
    ::enumPorts(ports.data());
    std::vector<std::string> out;
    for (const auto& p : ports) {
      const std::string text = FromShortText(p);
      if (!text.empty() && text != "0") out.push_back(text);
    }
    return out;
  };
  s.ListUsbSerialPorts = [] {
    std::vector<std::string> list;
    ListUsbSerialPorts(list);
    return list;
  };
  s.GetPID = [](TPadId& pid) {
    ::PIDType out{};
    // The second argument is passed as null. The bytes are copied even when getPID reports
    // failure, so `pid` is overwritten either way.
    const bool ok = ::getPID(&out, nullptr) != 0;
    std::memcpy(pid.data(), out.bytes, pid.size());
    return ok;
  };
  s.GetDeviceID = [](const TDeviceParams& params, uint64_t) {
    InitializeDLL();
    return GetDeviceID(params);
  };
  s.ResetPID = [] {
    InitializeDLL();
    ResetPID(Globals());
  };
  s.SetPID = [](const TPadId& pid) {
    ::PIDType in{};
    std::memcpy(in.bytes, pid.data(), pid.size());
    ::setPID(&in, nullptr);
  };
  s.ReadConfiguredParams = [] {
    InitializeDLL();
    DriverGlobals& g = Globals();
    // Without a parameter parser the window gets default params, and PublishConfiguredParams below
    // does nothing.
    if (!g.globPSP) return TDeviceParams{};
    return WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
  };
  s.PublishConfiguredParams = [](const TDeviceParams& params) {
    InitializeDLL();
    DriverGlobals& g = Globals();
    if (g.globPSP) WithPSP(g, [&](TParamStrParser& psp) { psp.Params = params; });
  };
  s.StartRead = [] {
    InitializeDLL();
    DriverGlobals& g = Globals();
    // A test capture takes no identity from the stored settings.
    const bool fromSettings = g.PIDFromSettings.exchange(false);
    bool ok = false;
    try {
      ok = ::startRead() != 0;
    } catch (...) {
      g.PIDFromSettings = fromSettings;
      throw;
    }
    g.PIDFromSettings = fromSettings;
    return ok;
  };
  s.StopRead = [] {
    ::PIDType pid{};
    // stopRead's PID and time-stamp outputs are discarded.
    GMTStampType stamp{};
    ::stopRead(&pid, &stamp);
  };
  s.RegisterCanvas = [](const PVCanvas* canvas, int32_t width, int32_t height) {
    ::registerCanvas(canvas, 0, 0, width, height);
  };
  s.UnregisterCanvas = [] { ::unRegisterCanvas(); };
  s.FramesAvailable = [] { return ::framesAvailable() != 0; };
  s.GetFrame = [] {
    TDataFrame frame{};
    ::getFrame(&frame);
    return frame;
  };
  s.ClearBioData = [] { ::clearBioData(); };
  s.ClearScreenEnabled = [](bool enabled) {
    InitializeDLL();
    WithLCD([&](TLCDBase&, TLCDHLBase& lcdhl) { lcdhl.ClearScreenEnabled = enabled; });
  };
  s.AllowedKinds = [] {
    InitializeDLL();
    DriverGlobals& g = Globals();
    // Without a kind filter the window gets an empty set.
    return g.globDeviceKindFilter ? g.globDeviceKindFilter->GetAllowedKinds() : TDeviceKindSet{};
  };
  s.ProbeWintab = [] {
    InitializeDLL();
    TWindowTabletProbe out;
    try {
      const TWintabProbe probe = ProbeWintab(WintabLayerPath(Globals().LibraryFolder));
      out.Present = probe.Present;
      out.WintabID = probe.WintabID;
      out.DeviceName = probe.DeviceName;
    } catch (const std::exception& e) {
      // A layer that cannot be loaded: no tablet.
      GetFileLog().AddLine(std::string("ConfigWindow.ProbeWintab: exception. ") + e.what());
    }
    // After a caught exception, `out` is returned just as it was constructed.
    return out;
  };
  // Forwards to the exported setWintabTabletPCRegion, which ignores a region whose four
  // coordinates are all zero.
  s.SetWintabRegion = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { ::setWintabTabletPCRegion(x1, y1, x2, y2); };
  InstallWindowServices(std::move(s));
}

}  // namespace pvpad
