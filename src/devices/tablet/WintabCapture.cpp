// The Wintab capture's start, its packet handler, the TabletPC region and the
// display angle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/FileLog.h"
#include "base/Log.h"
#include "devices/tablet/WintabTablet.h"
#include "devices/tablet/Wrapper2.h"
#include "capture/CaptureShared.h"
#include "capture/TabletRegion.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "platform/DisplayInfo.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "record/SignFinishedHandler.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {


// The pen data one packet counts as, for the end-of-signing detector.
constexpr uint32_t kTabletPacketData = 24;
// These are compared with g.WintabPortCode. Port 1 adds the system option and lets a changed area
// insert a marker frame; port 2 replaces the layer's packet rate with kInterlinkPacketRate.
constexpr uint8_t kInterlinkPort = 2, kTabletPCPort = 1;
constexpr int32_t kInterlinkPacketRate = 100;
// For the Topaz kind, only the four bounds replace the area; the DPI worked out from the axes
// stays.
constexpr TSensorSize kTopazBox{460, 0, 2340, 580, 0, 0};

// Writes each bound as its own line, e.g. "TWrapper2.Tablet1Packet: APD.MaxX = 2340", and builds
// nothing while the file log is off.
void LogBox(const char* prefix, const char* name, const TSensorSize& s) {
  if (!GetFileLog().Enabled()) return;
  const std::string p = std::string(prefix) + name;
  Log(p + ".MinX = " + std::to_string(s.MinX));
  Log(p + ".MinY = " + std::to_string(s.MinY));
  Log(p + ".MaxX = " + std::to_string(s.MaxX));
  Log(p + ".MaxY = " + std::to_string(s.MaxY));
}

// The packet's point turned by the angle, within the whole tablet.
void Turn(int32_t angle, const TSensorSize& td, int32_t& x, int32_t& y) {
  const int32_t px = x, py = y;
  // At 90 degrees the axes swap and both mirror: with X 0..1000 and Y 0..500, the point (100, 50)
  // becomes (950, 400).
  if (angle == 90) {
    x = int32_t(td.MinX) + td.MaxX - py;
    y = int32_t(td.MinY) + td.MaxY - px;
  } else if (angle == 270) {
    // At 270 degrees the axes only swap, so (100, 50) becomes (50, 100).
    x = py;
    y = px;
  } else {
    // Any other angle, 0 included, mirrors y alone: with Y 0..500, y 50 becomes 450, even when
    // rotation is ignored.
    y = int32_t(td.MaxY) + td.MinY - py;
  }
}

// Holds the host's own canvas lock for one scope; a null canvas or callback is skipped, and
// copying is deleted so each lock gets one unlock.
class HostCanvasLock {
 public:
  explicit HostCanvasLock(const PVCanvas* c) : C(c) {
    if (C && C->lock) C->lock(C->user);
  }
  ~HostCanvasLock() {
    if (C && C->unlock) C->unlock(C->user);
  }
  HostCanvasLock(const HostCanvasLock&) = delete;
  HostCanvasLock& operator=(const HostCanvasLock&) = delete;

 private:
  const PVCanvas* C;
};

// The low 16 bits of a position, signed, as a frame holds it.
uint32_t Low16Signed(int32_t v) { return uint32_t(int32_t(int16_t(uint16_t(uint32_t(v) & 0xFFFF)))); }

}  // namespace

// Dropping comes first, which waits out a packet being handled on another thread; Disarm then
// stops frames at the Armed check.
void TWintabTablet::RemovePacketHandler() {
  FTablet->DropMessages();
  FHandler.Disarm();
}

// Armed is written under the BioDataLock that Tablet1Packet holds while it checks Armed and adds a
// frame, so no frame is added after the disarm.
void TWrapper2::Disarm() {
  auto& g = Globals();
  if (!g.BioDataLock) {
    Armed = false;
    return;
  }
  std::scoped_lock hold(*g.BioDataLock);
  Armed = false;
}

void TWrapper2::Arm() {
  auto& g = Globals();
  if (!g.BioDataLock) {
    Armed = true;
    return;
  }
  std::scoped_lock hold(*g.BioDataLock);
  Armed = true;
}

std::string StartWintab(TWrapper2* handler, std::shared_ptr<TWintabTablet>& open) {
  auto& g = Globals();
  Log("startWintab: Entering.");
  // A tablet is already open, so nothing new is opened; "no pad" is returned when `open` holds
  // none.
  if (!g.WintabClosed) {
    // A tablet is open already: its name, not the caller's empty text.
    if (open) return open->Tablet().DeviceName();
    return "no pad";
  }
  Log("startWintab: Step 1.");
  if (!handler || !g.globCapture) return "no pad";
  TWrapper2& w2 = *handler;
  TTabletState& state = g.globCapture->Tablet;
  // Throws for a layer without one of its names; the tablet, and with it the
  // layer, is then gone again.
  std::shared_ptr<TTablet> tablet;
  try {
    tablet = MakeTablet(WintabLayerPath(g.LibraryFolder));
  } catch (const EWintabLoad& e) {
    // Shown as an unhandled error would be, then passed on to the caller.
    const std::string text = e.what();
    platform::MessageRequest box;
    // The text is copied char by char into the box.
    box.text.assign(text.begin(), text.end());
    box.icon = platform::MessageIcon::Error;
    platform::ShowMessage(box);
    throw;
  }
  if (!tablet->Present()) {
    Log("startWintab: Tablet not present.");
    return "no pad";
  }
  // The ID is upper-cased first, so any spelling of PENNAVOX refuses the tablet; the search thread
  // filters the same way.
  if (platform::AnsiUpperCase(tablet->WintabID()).find("PENNAVOX") != std::string::npos) {
    Log("startWintab: Pennavox device is configured as wintab.");
    return "no pad";
  }
  // When there is no default context, haveContext is false and the short-circuit below skips Open.
  wintab::TLogContext context{};
  const bool haveContext = tablet->DefaultContext(context);
  const uint8_t port = g.WintabPortCode;
  // Output origin 0 and output extent equal to the input extent keep the output range the same
  // size as the input.
  context.OutOrgX = context.OutOrgY = 0;
  context.OutExtX = context.InExtX;
  context.OutExtY = context.InExtY;
  context.Options |= wintab::kCxoMessages | wintab::kCxoCsrMessages;
  if (port == kTabletPCPort) context.Options |= wintab::kCxoSystem;
  // The packet data matches TWTPkt's fields; its 32 bytes are what Tablet1Packet copies.
  context.PktData = wintab::kCapturePacketData;
  // Bits 0 to 2 select the first three buttons' down and up events.
  context.BtnDnMask = context.BtnUpMask = 7;
  context.MsgBase = wintab::kMessageBase;
  tablet->SetPacketSize(sizeof(wintab::TWTPkt));
  // The handler is captured by reference; Shutdown closes the tablet before freeing it.
  tablet->OnPacket = [&w2](uint32_t n, wintab::HCtx c, const uint8_t* p) { w2.Tablet1Packet(n, c, p); };
  // Opened disabled and enabled once the capture state is ready, so no early
  // packet meets half of it.
  if (!haveContext || tablet->Open(context) == 0) {
    Log("startWintab: WTOpenA failed.");
    return "no pad";
  }

  platform::CurrentDisplayInfo().Refresh();
  const TCaptureKind k = ConfiguredCaptureKind(g);
  const wintab::TAxis ax = tablet->Axis(wintab::kDvcX), ay = tablet->Axis(wintab::kDvcY);
  // The area defaults to the output extent at DPI 1 by 1. The DPI is the integer part of each
  // 16.16 resolution only when both axes share units, e.g. 0x00C80000 gives 200.
  TSensorSize apd{0, 0, uint16_t(context.OutExtX), uint16_t(context.OutExtY), 1, 1};
  if (ax.Units == ay.Units) {
    apd.HorizDPI = uint16_t(ax.Resolution >> 16);
    apd.VertDPI = uint16_t(ay.Resolution >> 16);
  }
  if (k.Kind == dkTopaz) {
    apd.MinX = kTopazBox.MinX;
    apd.MinY = kTopazBox.MinY;
    apd.MaxX = kTopazBox.MaxX;
    apd.MaxY = kTopazBox.MaxY;
  }
  // A tablet narrower than it is tall ignores rotation: an area 2000 by 3000 does, the Topaz box
  // (1880 by 580) does not.
  const bool ignore = int32_t(apd.MaxX) - apd.MinX < int32_t(apd.MaxY) - apd.MinY;
  state.With([&](TTabletCaptureState& s) {
    s.Kind = k.Kind;
    s.Version = k.Version;
    s.AngleFailureLogged = false;
    s.IgnoreTabletRotation = ignore;
  });
  if (!ignore) {
    const int32_t angle = GetTabletAngle();
    if (angle == 90 || angle == 270) SwapSensorAxes(apd);
  }
  Log("startWintab: APD.MinX = " + std::to_string(apd.MinX));
  Log("startWintab: APD.MinY = " + std::to_string(apd.MinY));
  Log("startWintab: APD.MaxX = " + std::to_string(apd.MaxX));
  Log("startWintab: APD.MaxY = " + std::to_string(apd.MaxY));
  std::array<int32_t, 4> request{};
  state.With([&](TTabletCaptureState& s) {
    s.APD = apd;
    s.TabletDim = apd;
    s.PressureMax = tablet->Pressure().Max;
    // Port 2 uses a fixed 100 packets per second.
    s.TabletPacketRate = port == kInterlinkPort ? kInterlinkPacketRate : tablet->PacketRate();
    s.TabletFirstPacket = true;  // also for the configuration window's probe, which has no capture start
    request = s.TabletRegionRequest;
  });
  // A TabletPC capture maps the region last asked for; without one the whole
  // tablet is the area, as for the other kinds (the pad dimensions would
  // otherwise keep another pad's box).
  const bool region = request != std::array<int32_t, 4>{};
  if (k.Kind == dkTabletPC && region) {
    ApplyTabletRegion(request[0], request[1], request[2], request[3]);
  } else {
    SetPadDimensions(k.Kind, k.Version, apd);
    std::scoped_lock hold(*g.BioDataLock);
    if (g.globBioData) g.globBioData->SetInputDevice(TDeviceKind(k.Kind), k.Version);
  }
  const std::string name = tablet->DeviceName();
  open = std::make_shared<TWintabTablet>(tablet, w2);
  g.WintabClosed = false;
  // The handler is armed before the disabled context is enabled, so the first packets pass the
  // Armed check.
  w2.Arm();
  tablet->SetEnabled(true);
  return name;
}

void TWrapper2::Tablet1Packet(uint32_t, wintab::HCtx, const uint8_t* packet) {
  auto& g = Globals();
  // Made before the Wintab family's objects and freed after them.
  if (!g.globCapture) return;
  TCaptureShared& shared = *g.globCapture;
  wintab::TWTPkt p;
  // The packet is copied rather than cast, as a byte pointer gives the fields no alignment.
  std::memcpy(&p, packet, sizeof p);
  const uint8_t port = g.WintabPortCode;
  {
    std::scoped_lock hold(g.ValueLock);
    g.globPID.fill(port);
  }
  const int32_t displayAngle = GetTabletAngle();
  const uint32_t now = platform::TickCount();

  bool first = false, inRange = false, regionMarker = false, fixedRate = false, sameLine = false;
  int kind = dkNoDevice;
  int32_t angle = 0, x = p.X, y = p.Y, interval = 0, pointCount = 0, markerNumber = 0;
  uint8_t line = 1;
  uint32_t z = 0, startTick = 0;
  TSensorSize dim{}, apd{};
  bool ignore = false;
  shared.Tablet.With([&](TTabletCaptureState& s) {
    kind = s.Kind;
    // The first packet resets stroke state. A rate of 100 gives a 10 ms interval and 133 gives 7;
    // a rate outside 1..1000 is not fixed. PressureMax 1023 scales by 255/1023, and anything under
    // 256 scales by 1.
    if (s.TabletFirstPacket) {
      first = true;
      s.TabletFirstPacket = false;
      s.TabletPenDown = false;
      s.TabletFixedRate = s.TabletPacketRate >= 1 && s.TabletPacketRate <= 1000;
      s.TabletPacketInterval = s.TabletFixedRate ? 1000 / s.TabletPacketRate : 0;
      s.TabletStartTick = now;
      s.TabletPointCount = 0;
      s.TabletLine = 1;
      s.TabletLastDrawnLine = 0;
      s.TabletPressureScale = s.PressureMax >= 256 ? 255.0 / s.PressureMax : 1.0;
      s.TabletLastMaxX = s.APD.MaxX;
      s.TabletLastMaxY = s.APD.MaxY;
    }
    dim = s.TabletDim;
    apd = s.APD;
    ignore = s.IgnoreTabletRotation;
    angle = ignore ? 0 : displayAngle;
    Turn(angle, s.TabletDim, x, y);
    // Touching needs pressure or Buttons exactly 1; only TabletPC also needs the turned point
    // inside APD.
    const bool touching = p.NormalPressure > 0 || p.Buttons == 1;
    const bool inArea = kind == dkInterlink || kind == dkWintab || kind == dkTopaz ||
                        (kind == dkTabletPC && x >= s.APD.MinX && x <= s.APD.MaxX && y >= s.APD.MinY &&
                         y <= s.APD.MaxY);
    inRange = touching && inArea;
    // The first out-of-range packet after pen-down moves to the next line number, once.
    if (inRange) {
      s.TabletPenDown = true;
      ++s.TabletPointCount;
    } else if (s.TabletPenDown) {
      ++s.TabletLine;
      s.TabletPenDown = false;
    }
    if (!inRange) return;
    // Pressure 512 with PressureMax 1023 gives trunc(127.6) = 127; a PressureMax of 0 gives 255.
    z = s.PressureMax == 0 ? 255 : std::min<uint32_t>(255, uint32_t(std::trunc(p.NormalPressure * s.TabletPressureScale)));
    // On port 1, a changed APD maximum takes the next point number for a marker, and is remembered
    // so it marks only once.
    if (port == kTabletPCPort && (s.APD.MaxX != s.TabletLastMaxX || s.APD.MaxY != s.TabletLastMaxY)) {
      regionMarker = true;
      markerNumber = ++s.TabletPointCount;
      s.TabletLastMaxX = s.APD.MaxX;
      s.TabletLastMaxY = s.APD.MaxY;
    }
    pointCount = s.TabletPointCount;
    line = s.TabletLine;
    fixedRate = s.TabletFixedRate;
    interval = s.TabletPacketInterval;
    // Without a canvas, TabletLastDrawnLine stays 0 while lines start at 1, so sameLine stays
    // false.
    sameLine = s.TabletLine == s.TabletLastDrawnLine;
    startTick = s.TabletStartTick;
  });

  if (first && GetFileLog().Enabled()) {
    LogBox("TWrapper2.Tablet1Packet: ", "TabletDim", dim);
    LogBox("TWrapper2.Tablet1Packet: ", "APD", apd);
    Log("TWrapper2.Tablet1Packet: Angle = " + std::to_string(displayAngle));
    Log(std::string("TWrapper2.Tablet1Packet: IgnoreTabletRotation = ") + (ignore ? "True" : "False"));
  }
  if (GetFileLog().Enabled()) {
    Log("TWrapper2.Tablet1Packet: X = " + std::to_string(p.X));
    Log("TWrapper2.Tablet1Packet: Y = " + std::to_string(p.Y));
  }

  TOutputBioDataItem out;
  {
    std::scoped_lock hold(*g.BioDataLock);
    // Point and line counts have already advanced when this returns.
    if (!Armed || !g.globBioData) return;
    TBioData& bd = *g.globBioData;
    bd.PID.fill(port);  // the port is the record's identity, as globPID's
    if (first) {
      bd.GMTStamp = {};
      // The TabletPC kind opens the record with a frame of the area's maxima.
      if (kind == dkTabletPC) bd.AddInputFrame(TDataFrameEx{apd.MaxX, apd.MaxY, 0, 0, 0, 0});
    }
    if (!inRange) return;
    if (regionMarker) {
      // A marker takes the last frame's time once the record has at least 3 frames, otherwise 0.
      const uint32_t time = bd.InputFrames.size() >= 3 ? bd.InputFrames.back().timeCode : 0;
      bd.AddInputFrame(TDataFrameEx{apd.MaxX, apd.MaxY, 0, uint32_t(markerNumber), 0, time});
    }
    // A fixed-rate packet on a line already drawn steps the last time by the interval (250 with 10
    // gives 260); otherwise, and always for Topaz, the time is the ms elapsed since the first
    // packet.
    const uint32_t time = fixedRate && bd.InputFrames.size() > 1 && sameLine && kind != dkTopaz
                              ? bd.InputFrames.back().timeCode + uint32_t(interval)
                              : now - startTick;
    // Only the signed low 16 bits are stored; `out` receives the x and y drawn below.
    bd.AddInputFrame(TDataFrameEx{Low16Signed(x), Low16Signed(y), z, uint32_t(pointCount), line, time}, &out);
  }
  if (g.globSignFinishedHandler) g.globSignFinishedHandler->DataReceived(kTabletPacketData);
  if (!g.CanvasLock) return;
  bool drew = false;
  {
    std::scoped_lock hold(*g.CanvasLock);
    const PVCanvas* canvas = g.globCanvas.get();
    if (canvas) {
      HostCanvasLock hostLock(canvas);
      bool newStroke = false;
      // An undrawn line number starts a stroke with MoveTo; drawn pressure is capped at 127.
      shared.Tablet.With([&](TTabletCaptureState& s) {
        newStroke = s.TabletLine != s.TabletLastDrawnLine;
        s.TabletLastDrawnLine = s.TabletLine;
      });
      if (newStroke) Stroke.MoveTo(float(out.x), float(out.y));
      Stroke.LineTo(uint8_t(std::min<uint32_t>(z, 127)), 0, *canvas, float(out.x), float(out.y));
      drew = true;
    }
  }
  // A change is signalled only after drawing, once every lock is released.
  if (drew) shared.OnChange();
}

}  // namespace pvpad
