// The tablet state's shared readers: the display angle and the TabletPC
// region mapped onto the tablet.
#include "capture/TabletRegion.h"

#include <array>
#include <cmath>
#include <mutex>

#include "base/Log.h"
#include "capture/CaptureShared.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "platform/DisplayInfo.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

// The angle for a kind is 0 outside TabletPCKinds, the global override when set, or else the
// display orientation's angle. When the orientation is unavailable it falls back to 90 if activeX
// < activeY, else 0, and logs the failure only while failureLogged is still false.
int32_t AngleFor(DriverGlobals& g, int kind, int32_t activeX, int32_t activeY, bool& failureLogged) {
  if (!TabletPCKinds.Contains(kind)) return 0;
  if (g.TabletAngleOverride) return g.TabletAngle;
  const int32_t first = activeX < activeY ? 90 : 0;
  const auto orientation = platform::CurrentDisplayInfo().Snapshot().Orientation;
  if (!orientation) {
    if (!failureLogged) Log("GetTabletAngle: EnumDisplaySettings failed!");
    failureLogged = true;
    return first;
  }
  return AngleOfOrientation(*orientation);
}

}  // namespace

// Gives an empty kind when no parser is loaded; otherwise the parser's kind and device version,
// read inside WithPSP.
TCaptureKind ConfiguredCaptureKind(DriverGlobals& g) {
  if (!g.globPSP) return {};
  return WithPSP(g, [](const TParamStrParser& psp) {
    return TCaptureKind{int(psp.Params.Kind), psp.Params.DeviceVersion};
  });
}

// Orientation codes 1, 2 and 3 map to 270, 180 and 90 degrees; 0 and any other value give 0.
int32_t AngleOfOrientation(int orientation) {
  switch (orientation) {
    case 1:
      return 270;
    case 2:
      return 180;
    case 3:
      return 90;
    default:
      return 0;
  }
}

int32_t GetTabletAngle() {
  auto& g = Globals();
  const TCaptureKind k = ConfiguredCaptureKind(g);
  // Without a capture state there is no monitor position; the local flag starts true so a failure
  // is not logged.
  if (!g.globCapture) {
    bool quiet = true;
    return AngleFor(g, k.Kind, 0, 0, quiet);
  }
  int32_t activeX = 0, activeY = 0;
  bool logged = false;
  g.globCapture->Tablet.With([&](TTabletCaptureState& s) {
    activeX = s.ActiveMonitorX;
    activeY = s.ActiveMonitorY;
    logged = s.AngleFailureLogged;
  });
  // The state lock is not held during AngleFor; the logged flag is written back only when this
  // call set it.
  const bool before = logged;
  const int32_t angle = AngleFor(g, k.Kind, activeX, activeY, logged);
  if (logged != before) g.globCapture->Tablet.With([](TTabletCaptureState& s) { s.AngleFailureLogged = true; });
  return angle;
}

void ApplyTabletRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  auto& g = Globals();
  if (LogEnabled()) {
    Log("setWintabTabletPCRegion: X1 = " + std::to_string(x1));
    Log("setWintabTabletPCRegion: Y1 = " + std::to_string(y1));
    Log("setWintabTabletPCRegion: X2 = " + std::to_string(x2));
    Log("setWintabTabletPCRegion: Y2 = " + std::to_string(y2));
  }
  {
    // The raw screen region is saved first, so it is kept even when no mapping follows.
    std::scoped_lock hold(g.ValueLock);
    g.SavedTabletRegion = {x1, y1, x2, y2};
  }
  if (!g.globCapture) return;
  TTabletState& state = g.globCapture->Tablet;
  TSensorSize dim{};
  state.With([&](TTabletCaptureState& s) {
    s.TabletRegionRequest = {x1, y1, x2, y2};
    dim = s.TabletDim;
  });
  const TCaptureKind k = ConfiguredCaptureKind(g);
  // Kinds outside TabletPCKinds only store the request.
  if (!TabletPCKinds.Contains(k.Kind)) return;
  // Before the first capture there is no tablet to scale onto: the start maps
  // the request once it has the tablet's size.
  if (dim.MaxX <= dim.MinX || dim.MaxY <= dim.MinY) {
    Log("setWintabTabletPCRegion: no tablet size yet; the region is kept, not mapped.");
    return;
  }
  // The bounds are inclusive: MinX 0 and MaxX 9999 give a width of 10000.
  const int32_t tabletW = int32_t(dim.MaxX) - dim.MinX + 1, tabletH = int32_t(dim.MaxY) - dim.MinY + 1;
  const platform::TDisplaySnapshot display = platform::CurrentDisplayInfo().Snapshot();
  // The monitor NearestMonitor picks for the region supplies the screen size and the origin the
  // region is taken relative to.
  const auto monitor = platform::NearestMonitor(display.Monitors, {x1, y1, x2, y2});
  if (!monitor || monitor->Width <= 0 || monitor->Height <= 0) {
    Log("setWintabTabletPCRegion: no display; the region is kept, not mapped.");
    return;
  }
  const int32_t screenW = monitor->Width, screenH = monitor->Height;
  Log("setWintabTabletPCRegion: TabletW = " + std::to_string(tabletW));
  Log("setWintabTabletPCRegion: TabletH = " + std::to_string(tabletH));
  Log("setWintabTabletPCRegion: ScreenW = " + std::to_string(screenW));
  Log("setWintabTabletPCRegion: ScreenH = " + std::to_string(screenH));
  int32_t minX = 0, minY = 0;
  platform::VirtualScreenOrigin(display.Monitors, minX, minY);
  Log("setWintabTabletPCRegion: MinMonitorXY = " + std::to_string(minX) + ", " + std::to_string(minY));
  Log("setWintabTabletPCRegion: ActiveMonitorXY = " + std::to_string(monitor->Left) + ", " +
            std::to_string(monitor->Top));
  // The region is made relative to its monitor before it is scaled onto the
  // tablet, which covers that monitor.
  const double scaleX = double(tabletW) / screenW, scaleY = double(tabletH) / screenH;
  // Offsets are widened to 64 bits before the subtraction so distant coordinates cannot overflow;
  // truncation moves toward zero.
  const auto scaled = [](int64_t v, double scale) { return int32_t(std::trunc(double(v) * scale)); };
  // Example: with a tablet 10000 wide and a monitor 1920 wide at Left 1920, x1 = 2880 gives (2880
  // - 1920) * 10000 / 1920 = 5000.
  const std::array<int32_t, 4> region = {scaled(int64_t{x1} - monitor->Left, scaleX),
                                         scaled(int64_t{y1} - monitor->Top, scaleY),
                                         scaled(int64_t{x2} - monitor->Left, scaleX),
                                         scaled(int64_t{y2} - monitor->Top, scaleY)};
  // Example: with a screen of 1920 x 1080 and a tablet of 10000 x 6000, ratio = 0.18 / 0.192 =
  // 0.9375, so the last field of APD is trunc(1000 / 0.9375) = 1066.
  const double ratio = (double(screenH) / tabletH) / (double(screenW) / tabletW);
  TSensorSize apd{uint16_t(region[0]), uint16_t(region[1]), uint16_t(region[2]), uint16_t(region[3]), 1000,
                  uint16_t(std::trunc(1000.0 / ratio))};
  {
    std::scoped_lock hold(g.ValueLock);
    // The saved region is replaced by its tablet-scaled form.
    g.SavedTabletRegion = region;
  }
  state.With([&](TTabletCaptureState& s) {
    s.TabletRegionScaleX = scaleX;
    s.TabletRegionScaleY = scaleY;
    s.ActiveMonitorX = monitor->Left;
    s.ActiveMonitorY = monitor->Top;
    s.APD = apd;
  });
  Log("setWintabTabletPCRegion: APD.MinX = " + std::to_string(apd.MinX));
  Log("setWintabTabletPCRegion: APD.MinY = " + std::to_string(apd.MinY));
  Log("setWintabTabletPCRegion: APD.MaxX = " + std::to_string(apd.MaxX));
  Log("setWintabTabletPCRegion: APD.MaxY = " + std::to_string(apd.MaxY));
  SetPadDimensions(k.Kind, k.Version, apd);
  // Bio data is updated only when both its lock and the record exist.
  if (!g.BioDataLock) return;
  std::scoped_lock hold(*g.BioDataLock);
  if (!g.globBioData) return;
  // Kinds outside WintabKinds take the new sensor size and rebuild the transformation; Wintab
  // kinds have their input device set again from the kind and version.
  if (!WintabKinds.Contains(k.Kind)) {  // the digitizer's tablet PC
    g.globBioData->SensorSize = apd;
    g.globBioData->PrepareTransformationParams();
  } else {
    g.globBioData->SetInputDevice(TDeviceKind(k.Kind), k.Version);
  }
}

}  // namespace pvpad
