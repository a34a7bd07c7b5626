/*
 * Finds a HID pen tablet and turns its input reports into signature frames and canvas ink. Init
 * enumerates the controller, filters devices by the configured kind through AcceptFor, and lets
 * FindHidStylus walk each candidate's link collections for a stylus collection and for a node
 * carrying X, Y and tip pressure; the find's maxima, DPI and device are kept. StartCapture opens
 * the found device's raw node, prepares the shared tablet state and starts a read thread. That
 * thread's data passes through OnRead, which splits reads into reports, to OnReport, which
 * rotates, scales, stores and draws each point. Stop takes the reader and capture record out under
 * globHCCS and stops the reader.
 */
#include "devices/digitizer/HidTablet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "base/FileLog.h"
#include "base/Log.h"
#include "capture/CaptureShared.h"
#include "capture/TabletRegion.h"
#include "model/DeviceKind.h"
#include "model/ParamStrParser.h"
#include "platform/HidRaw.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "record/SignFinishedHandler.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// HID usages (HID Usage Tables 1.3).
constexpr uint16_t kPageGenericDesktop = 0x01, kPageDigitizer = 0x0D;
// kUsageTipPressure has the same number as kUsageX; they differ only by usage page, so every
// lookup pairs each usage with its page.
constexpr uint16_t kUsageX = 0x30, kUsageY = 0x31, kUsageTipPressure = 0x30, kUsageStylus = 0x20;
constexpr uint32_t kUnitsCentimetre = 0x11;
// Raw unit-exponent nibbles as stored in UnitsExp: 13 stands for -3 and 14 for -2.
constexpr uint32_t kExponentMinus3 = 13, kExponentMinus2 = 14;
// A cap whose LogicalMax equals this is taken neither as an axis nor as pressure, and gets no DPI.
constexpr int32_t kUnusedLogicalMax = 0x7FFF;
constexpr size_t kMaxValueCaps = 256;
constexpr int kValuesNeeded = 3;
// The pen data one report counts as, for the end-of-signing detector.
constexpr uint32_t kHidReportData = 24;
// Frame pressure is capped at 255; the pressure passed to the ink stroke is capped at 127.
constexpr uint32_t kMaxFramePressure = 255, kMaxInkPressure = 127;

bool IsStylusNode(const THidLinkCollectionNode& n) {
  return n.LinkUsagePage == kPageDigitizer && n.LinkUsage == kUsageStylus && n.CollectionType == kHidCollectionPhysical;
}

// The walk over one device's nodes with the reader's log lines.
class TStylusWalk {
 public:
  // The walk holds a reference to the snapshot, which must outlive it; Index is the device's
  // position in the enumerated list and is carried into the find.
  TStylusWalk(const THidDeviceSnapshot& d, int32_t index) : D(d), Index(index) {}

  // SearchStylusNode: true once a stylus collection with all three values is found.
  bool SearchStylusNode(uint16_t node, uint32_t count, int depth);
  THidStylusFind Result;

 private:
  bool InitMaximumValues();
  bool EnumerateHIDCollectionNodes(uint16_t node, uint32_t count, int depth);
  bool Valid(uint16_t node) const { return node < D.Info.Nodes.size(); }

  const THidDeviceSnapshot& D;
  const int32_t Index;
  bool Found = false;
  bool ValuesFound = false;
  THidStylusFind Values;
};

// Uses the same sibling-and-child traversal as the search thread's stylus test, but a stylus node
// only counts once InitMaximumValues finds the three values. A stylus node without them lets the
// walk continue into its children and siblings. Once Found is set, every later call returns true
// at once.
bool TStylusWalk::SearchStylusNode(uint16_t node, uint32_t count, int depth) {
  if (depth > kHidMaxNesting) return false;
  for (uint32_t k = 0; k < count && Valid(node); ++k) {
    if (Found) return true;
    const THidLinkCollectionNode& n = D.Info.Nodes[node];
    if (IsStylusNode(n)) {
      LogFormat("THIDTablet.SearchStylusNode : using digitizer stylus vid-0x%x pid-0x%x", D.VendorID, D.ProductID);
      if (InitMaximumValues()) {
        LogFormat("THIDTablet.SearchStylusNode : %u would be checked out", unsigned(Index));
        // Result takes the Values that InitMaximumValues has just filled, plus the device index.
        Result = Values;
        Result.Index = Index;
        Found = true;
        return true;
      }
    }
    if (n.NumberOfChildren > 0 && SearchStylusNode(n.FirstChild, n.NumberOfChildren, depth + 1)) return true;
    if (n.NextSibling == 0) break;
    node = n.NextSibling;
  }
  return Found;
}

// Searches the whole tree from node 0 and its siblings, not just below the stylus node that
// triggered it, so every stylus node of one device yields the same values. Values is reset first,
// so a failed call leaves no earlier find behind.
bool TStylusWalk::InitMaximumValues() {
  ValuesFound = false;
  Values = THidStylusFind();
  for (uint16_t node = 0; Valid(node);) {
    if (EnumerateHIDCollectionNodes(node, 1, 0)) break;
    node = D.Info.Nodes[node].NextSibling;
    if (node == 0) break;
  }
  if (!ValuesFound) {
    LogFormat("THidTablet.InitMaximumValues : failed to init MaxValues vid 0x%x pid 0x%x ", D.VendorID, D.ProductID);
    return false;
  }
  LogFormat("THidTablet.InitMaximumValues : FhysMaxX %d", Values.PhysMaxX);
  LogFormat("THidTablet.InitMaximumValues : FhysMaxY %d", Values.PhysMaxY);
  LogFormat("THidTablet.InitMaximumValues : FhysMaxPres %d", Values.MaxPressure);
  LogFormat("THidTablet.InitMaximumValues : FXDPI %d", Values.XDPI);
  LogFormat("THidTablet.InitMaximumValues : FYDPI %d", Values.YDPI);
  return true;
}

bool TStylusWalk::EnumerateHIDCollectionNodes(uint16_t node, uint32_t count, int depth) {
  if (depth > kHidMaxNesting) return false;
  LogFormat("THidTablet.EnumerateHIDCollectionNodes vid- 0x%x pid- 0x%x idx-%d numSib -%d", D.VendorID, D.ProductID,
            int(node), int(count));
  for (uint32_t k = 0; k < count && Valid(node); ++k) {
    std::vector<THidValueCaps> caps;
    // Each visit fetches every input value cap of the device and keeps only those whose
    // LinkCollection is this node. Caps linked to a node's children count only when the walk
    // reaches those children.
    const uint32_t status = GetSpecificValueCaps(D.Info, kHidAny, kHidAny, kHidAny, caps, kMaxValueCaps);
    LogFormat("THidTablet.EnumerateHIDCollectionNodes: HidDev.GetSpecificValueCaps returned 0x%x", status);
    // A failed query ends this branch of the walk with whatever has been found so far.
    if (status != kHidpStatusSuccess) return ValuesFound;
    int valueCount = 0;
    THidStylusFind v;
    for (const THidValueCaps& c : caps) {
      if (c.LinkCollection != node) continue;
      if (c.IsRange) {
        LogFormat("THidTablet.EnumerateHIDCollectionNodes : UsagePage 0x%x UsMin%d..UsMax%d ", c.UsagePage,
                  int(c.UsageMin), int(c.UsageMax));
        continue;
      }
      LogFormat(
          "THidTablet.EnumerateHIDCollectionNodes : UsagePage 0x%x Usage 0x%x pmin %d pmax %d lmin %d lmax %d units "
          "0x%x exp 0x%x",
          c.UsagePage, c.Usage, c.PhysicalMin, c.PhysicalMax, c.LogicalMin, c.LogicalMax, c.Units, c.UnitsExp);
      // An axis needs a positive physical extent, which is the same condition under which
      // HidAxisDpi gives a non-zero DPI. PhysMaxX and PhysMaxY take the logical maximum, not the
      // physical one.
      if (c.UsagePage == kPageGenericDesktop && int64_t(c.PhysicalMax) - c.PhysicalMin > 0 &&
          c.LogicalMax != kUnusedLogicalMax) {
        if (c.Usage == kUsageX) {
          Log("THidTablet.EnumerateHIDCollectionNodes : FPhysMaxX initialized");
          v.PhysMaxX = c.LogicalMax;
          v.XDPI = HidAxisDpi(c);
          v.X = c;
          ++valueCount;
        } else if (c.Usage == kUsageY) {
          Log("THidTablet.EnumerateHIDCollectionNodes : FPhysMaxY initialized");
          v.PhysMaxY = c.LogicalMax;
          v.YDPI = HidAxisDpi(c);
          v.Y = c;
          ++valueCount;
        }
      } else if (c.UsagePage == kPageDigitizer && c.Usage == kUsageTipPressure && c.LogicalMax > 0 &&
                 c.LogicalMax != kUnusedLogicalMax) {
        v.MaxPressure = c.LogicalMax;
        v.Pressure = c;
        Log("THidTablet.EnumerateHIDCollectionNodes : FMaxPressure initialized");
        ++valueCount;
      }
      LogFormat("THidTablet.EnumerateHIDCollectionNodes : valueCount %u", unsigned(valueCount));
      // valueCount counts every qualifying cap on this node, so the node first to reach three
      // becomes the find. A node with fewer leaves Values untouched, and the walk moves on to its
      // children and then its siblings.
      if (valueCount >= kValuesNeeded) {
        v.ValueNode = node;
        // The device snapshot goes into the find, so the capture can later reach the device path
        // (StartDataCapture) and its descriptor (OnRead) from the find alone.
        v.Device = D;
        Values = v;
        ValuesFound = true;
        break;
      }
    }
    Log(std::string("THidTablet.EnumerateHIDCollectionNodes : Result is ") + (ValuesFound ? "True" : "False"));
    if (ValuesFound) return true;
    const THidLinkCollectionNode& n = D.Info.Nodes[node];
    if (n.NumberOfChildren > 0 && EnumerateHIDCollectionNodes(n.FirstChild, n.NumberOfChildren, depth + 1))
      return true;
    if (n.NextSibling == 0) break;
    node = n.NextSibling;
  }
  return ValuesFound;
}

TDeviceParams ConfiguredParams(DriverGlobals& g) {
  // Without a parameter parser an empty TDeviceParams is returned; otherwise the parameters are
  // taken out through WithPSP.
  if (!g.globPSP) return {};
  return WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
}

// Kind 7 reads the configured external tablet by its ids; every other kind
// only a TabletPC digitizer.
std::function<bool(const THidDeviceSnapshot&)> AcceptFor(const TDeviceParams& p) {
  if (ExternalDigitizerKinds.Contains(p.Kind)) {
    return [vid = p.HID_VID, pid = p.HID_PID](const THidDeviceSnapshot& d) {
      // A configured vendor id of 0 accepts any ids. Otherwise both vendor and product must match,
      // and the ids must still map to an external digitizer kind.
      if (vid != 0 && (d.VendorID != vid || d.ProductID != pid)) return false;
      return ExternalDigitizerKinds.Contains(DeviceKindFromIds(d.VendorID, d.ProductID));
    };
  }
  return [](const THidDeviceSnapshot& d) { return IsTabletPCIds(d.VendorID, d.ProductID); };
}

// Rotates a point in place within the sensor box; any angle other than 90, 180 or 270 leaves it
// unchanged. For example, with MinX 0 and MaxX 1000, at 180 a px of 100 becomes x 900; at 270, y
// takes px and x becomes 1000 - py.
void TurnHidPoint(int32_t angle, const TSensorSize& td, int32_t& x, int32_t& y) {
  const int32_t px = x, py = y;
  if (angle == 90) {
    x = py;
    y = int32_t(td.MaxY) - px;
  } else if (angle == 180) {
    x = int32_t(td.MaxX) + td.MinX - px;
    y = int32_t(td.MaxY) + td.MinY - py;
  } else if (angle == 270) {
    x = int32_t(td.MaxX) - py;
    y = px;
  }
}

int32_t FieldValue(const THidValueCaps& c, uint32_t raw) {
  // A field with a negative minimum is signed.
  if (c.LogicalMin < 0 && c.BitSize > 0 && c.BitSize < 32 && (raw >> (c.BitSize - 1)) & 1)
    return int32_t(raw | ~((uint32_t(1) << c.BitSize) - 1));
  return int32_t(raw);
}

// Keeps the low 16 bits, reads them as signed and widens them back. For example, -5 stays
// 0xFFFFFFFB, while 70000 (0x11170) becomes 0x1170, which is 4464.
uint32_t Low16SignedFrame(int32_t v) { return uint32_t(int32_t(int16_t(uint16_t(uint32_t(v) & 0xFFFF)))); }

// Holds the host canvas's own lock for its lifetime, calling lock and unlock only where the host
// supplied them. Copying is deleted so that each lock is paired with exactly one unlock.
class THostCanvasHold {
 public:
  explicit THostCanvasHold(const PVCanvas* c) : C(c) {
    if (C && C->lock) C->lock(C->user);
  }
  ~THostCanvasHold() {
    if (C && C->unlock) C->unlock(C->user);
  }
  THostCanvasHold(const THostCanvasHold&) = delete;
  THostCanvasHold& operator=(const THostCanvasHold&) = delete;

 private:
  const PVCanvas* C;
};

void LogHidBox(const char* name, const TSensorSize& s) {
  const std::string p = std::string("THIDTablet.OnData: ") + name;
  Log(p + ".MinX = " + std::to_string(s.MinX));
  Log(p + ".MinY = " + std::to_string(s.MinY));
  Log(p + ".MaxX = " + std::to_string(s.MaxX));
  Log(p + ".MaxY = " + std::to_string(s.MaxY));
}

}  // namespace

int32_t HidAxisDpi(const THidValueCaps& c) {
  const int64_t extent = int64_t(c.PhysicalMax) - c.PhysicalMin;
  // A result of zero means no DPI: the physical range is empty or reversed, or the logical maximum
  // is the excluded value.
  if (extent <= 0 || c.LogicalMax == kUnusedLogicalMax) return 0;
  // dpi = logical range / (extent x 10^exp [/ 2.54]), in whole numbers so
  // that an exact ratio is not lost to rounding.
  const int64_t divisor = c.UnitsExp == kExponentMinus3 ? 1000 : c.UnitsExp == kExponentMinus2 ? 100 : 1;
  const int64_t range = int64_t(c.LogicalMax) - c.LogicalMin;
  // Worked example: logical 0..21600 over physical 0..2160 in centimetres with exponent nibble 14
  // gives num = 21600 x 100 x 254 and den = 2160 x 100, so dpi = 2540.
  const int64_t num = c.Units == kUnitsCentimetre ? range * divisor * 254 : range * divisor;
  const int64_t den = c.Units == kUnitsCentimetre ? extent * 100 : extent;
  int64_t dpi = num / den;
  // den is positive here, so this only affects a negative logical range: it moves the quotient,
  // which C++ truncates toward zero, down to the floor.
  if ((num % den != 0) && ((num < 0) != (den < 0))) --dpi;
  return int32_t(std::clamp<int64_t>(dpi, INT32_MIN, INT32_MAX));
}

std::optional<THidStylusFind> FindHidStylus(const std::vector<THidDeviceSnapshot>& devices,
                                            const std::function<bool(const THidDeviceSnapshot&)>& accept) {
  for (size_t i = 0; i < devices.size(); ++i) {
    const THidDeviceSnapshot& d = devices[i];
    // Devices the filter rejects, or that have no nodes, are skipped. The first accepted device
    // with a usable stylus wins, and later devices are not examined.
    if (!accept(d) || d.Info.Nodes.empty()) continue;
    TStylusWalk walk(d, int32_t(i));
    // The walk starts at node 0 with a count of 1; SearchStylusNode then follows node 0's siblings
    // itself.
    if (walk.SearchStylusNode(0, 1, 0)) return walk.Result;
  }
  return std::nullopt;
}

THIDTablet::THIDTablet(TJvHidDeviceController& controller) : FController(controller) {}

THIDTablet::~THIDTablet() { Stop(); }

// Init returns true in every case; whether a tablet was found is recorded in tabletFound and
// FFound. A failed find clears FFound, so StartDataCapture afterwards opens nothing.
bool THIDTablet::Init() {
  Log("THIDTablet.Init started");
  tabletFound = false;
  const TDeviceParams params = ConfiguredParams(Globals());
  {
    // Enumeration and the find run under globHCCS, the same lock that StartDataCapture and Stop
    // hold while they touch FFound and the capture members.
    std::scoped_lock hold(globHCCS);
    // Our own handler: unreadable devices are skipped without a word.
    const auto devices = FController.Enumerate(&TDefaultHidErrorHandler::DefaultHandler);
    auto found = FindHidStylus(devices, AcceptFor(params));
    if (found) {
      FCheckOutIndex = found->Index;
      FPhysMaxX = found->PhysMaxX;
      FPhysMaxY = found->PhysMaxY;
      FXDPI = found->XDPI;
      FYDPI = found->YDPI;
      FMaxPressure = found->MaxPressure;
      FFound = std::move(found);
      tabletFound = true;
    } else {
      FFound.reset();
    }
  }
  Log("THIDTablet.Init returned True");
  Log("THIDTablet.Init finished");
  return true;
}

// Runs the same find as Init, but keeps no result and does not take globHCCS.
bool THIDTablet::Present(const TDeviceParams& params) const {
  const auto devices = FController.Enumerate(&TDefaultHidErrorHandler::DefaultHandler);
  return FindHidStylus(devices, AcceptFor(params)).has_value();
}

void THIDTablet::SetSensorSize(TSensorSize& ssize) const {
  Log("THIDTablet.SetSensorSize : entering");
  // The maxima and DPI are truncated to 16 bits; both minima are 0.
  ssize = TSensorSize{0, 0, uint16_t(FPhysMaxX.load()), uint16_t(FPhysMaxY.load()), uint16_t(FXDPI.load()),
                      uint16_t(FYDPI.load())};
  Log("THIDTablet.SetSensorSize : exiting");
}

TDigitizerDimension THIDTablet::Dimension() const {
  return TDigitizerDimension{FPhysMaxX, FPhysMaxY, uint16_t(FXDPI.load()), uint16_t(FYDPI.load())};
}

bool THIDTablet::StartDataCapture() {
  Log("THIDTablet.StartDataCapture : start");
  bool opened = false;
  {
    std::scoped_lock hold(globHCCS);
    // A device is opened only when none is open yet and Init found one, so a second call during a
    // capture returns false.
    if (!Fdevice && FFound) {
      std::string error;
      Fdevice = platform::THidRawReader::Open(FFound->Device.Path, &error);
      if (Fdevice) {
        FCaptureDevice = std::make_unique<TCapture>(TCapture{*FFound});
        opened = true;
      } else {
        Log("THIDTablet.StartDataCapture: " + error);
      }
    }
  }
  if (!opened) Log("THIDTablet.StartDataCapture: failed to checkout device!");
  Log("THIDTablet.StartDataCapture : exit");
  return opened;
}

bool THIDTablet::StartCapture() {
  auto& g = Globals();
  if (!StartDataCapture()) return false;
  // A start that goes no further closes the node again.
  struct TStopUnlessStarted {
    THIDTablet& T;
    bool Started = false;
    ~TStopUnlessStarted() {
      if (!Started) T.Stop();
    }
  } guard{*this};
  const TDeviceParams params = ConfiguredParams(g);
  TSensorSize apd{};
  SetSensorSize(apd);
  apd.HorizDPI = apd.VertDPI = 1;
  // A sensor narrower than it is tall disables rotation. For example, a 0..1000 by 0..2000 box
  // sets ignore, and the tablet angle is then neither read nor applied.
  const bool ignore = int32_t(apd.MaxX) - apd.MinX < int32_t(apd.MaxY) - apd.MinY;
  if (g.globCapture) {
    g.globCapture->Tablet.With([&](TTabletCaptureState& s) {
      s.Kind = params.Kind;
      s.Version = params.DeviceVersion;
      s.AngleFailureLogged = false;
      s.IgnoreTabletRotation = ignore;
    });
  }
  if (!ignore) {
    const int32_t angle = GetTabletAngle();
    LogFormat("StartRead2: globHidTablet tablet angle is %d", angle);
    // At 90 or 270 degrees the box's axes are swapped, so TabletDim matches the points that
    // TurnHidPoint rotates.
    if (angle == 90 || angle == 270) SwapSensorAxes(apd);
  }
  std::array<int32_t, 4> request{};
  if (g.globCapture) {
    g.globCapture->Tablet.With([&](TTabletCaptureState& s) {
      s.APD = apd;
      s.TabletDim = apd;
      // TabletFirstPacket makes the next OnReport reset the stroke state and write the header
      // frame.
      s.TabletFirstPacket = true;
      request = s.TabletRegionRequest;
    });
  }
  // An all-zero request means no region was asked for.
  if (request != std::array<int32_t, 4>{}) ApplyTabletRegion(request[0], request[1], request[2], request[3]);
  {
    std::scoped_lock hold(globHCCS);
    // Stop may have closed the device since StartDataCapture; returning here lets the guard's Stop
    // run.
    if (!Fdevice || !FCaptureDevice) return false;
    // The capture's record stays until Stop has joined the thread.
    const TCapture* capture = FCaptureDevice.get();
    // The read callback holds a raw pointer to the capture record. Stop stops the reader before
    // its moved-out record is destroyed at the end of that scope.
    Fdevice->Start([this, capture](const uint8_t* data, size_t size) { OnRead(*capture, data, size); },
                   [] { Log("THIDTablet.OnDataErrorLog: hid tablet data transfer error!"); });
  }
  guard.Started = true;
  return true;
}

void THIDTablet::Stop() {
  std::unique_ptr<platform::THidRawReader> reader;
  std::unique_ptr<TCapture> capture;
  {
    std::scoped_lock hold(globHCCS);
    // Moving both out under the lock leaves the members null, ready for the next StartDataCapture.
    reader = std::move(Fdevice);
    capture = std::move(FCaptureDevice);
  }
  // Joined outside the lock: the read thread never takes it, and a joined
  // reader leaves nothing of the capture in use.
  if (reader) reader->Stop();
}

void THIDTablet::OnData(const uint8_t* data, size_t size) {
  if (FCaptureDevice) OnRead(*FCaptureDevice, data, size);
}

void THIDTablet::OnRead(const TCapture& capture, const uint8_t* data, size_t size) {
  if (!data) return;
  const THidCollectionInfo& info = capture.Find.Device.Info;
  // A read may hold several reports; each is as long as its id says. A
  // report of an unknown id ends the read: nothing after it can be placed.
  uint8_t report[kHidMaxReportBytes];
  size_t at = 0;
  while (at < size) {
    // Without report ids a read has no id byte, so id 0 is used as the key into the length table.
    const uint8_t id = info.HasReportIds ? data[at] : 0;
    const auto length = info.DescriptorInputLength.find(id);
    if (length == info.DescriptorInputLength.end()) return;
    // Stored lengths include the id byte, or the 0 that is prepended when there are no ids. For
    // example, a length of 10 reads 10 bytes with ids and 9 bytes without.
    const size_t dataBytes = info.HasReportIds ? length->second : size_t(length->second) - 1;
    // A zero-byte report would never advance `at`. A report running past the end of the read, or
    // larger than the buffer, ends the read.
    if (dataBytes == 0 || dataBytes > size - at || length->second > sizeof report) return;
    if (info.HasReportIds) {
      std::copy_n(data + at, dataBytes, report);
    } else {
      report[0] = 0;
      std::copy_n(data + at, dataBytes, report + 1);
    }
    at += dataBytes;
    // Only reports carrying the X field's id are passed on; other reports are still consumed so
    // the next one can be placed.
    if (id == capture.Find.X.ReportID) OnReport(capture, report, length->second);
  }
}

void THIDTablet::OnReport(const TCapture& c, const uint8_t* report, size_t length) {
  auto& g = Globals();
  const THidStylusFind& f = c.Find;
  uint32_t rawX = 0, rawY = 0, rawP = 0;
  const THidCollectionInfo& info = f.Device.Info;
  // All three values are read from the find's value node; if any read fails, the report is
  // dropped.
  if (GetUsageValue(info, kPageGenericDesktop, f.ValueNode, kUsageX, rawX, report, length) != kHidpStatusSuccess ||
      GetUsageValue(info, kPageGenericDesktop, f.ValueNode, kUsageY, rawY, report, length) != kHidpStatusSuccess ||
      GetUsageValue(info, kPageDigitizer, f.ValueNode, kUsageTipPressure, rawP, report, length) != kHidpStatusSuccess)
    return;
  int32_t x = FieldValue(f.X, rawX), y = FieldValue(f.Y, rawY);
  const int32_t pressure = std::max(0, FieldValue(f.Pressure, rawP));
  {
    std::scoped_lock hold(g.ValueLock);
    // Every globPID entry is set to the current Wintab port code.
    g.globPID.fill(g.WintabPortCode.load());
  }
  // Without the capture state or the biodata lock, the report goes no further than the PID update.
  if (!g.globCapture || !g.BioDataLock) return;
  TCaptureShared& w2 = *g.globCapture;
  const int32_t angle = GetTabletAngle();
  const uint32_t now = platform::TickCount();
  const int32_t maxPressure = f.MaxPressure;

  bool first = false, inArea = false, newStroke = false;
  int32_t pointCount = 0;
  uint8_t line = 1;
  uint32_t startTick = 0, z = 0;
  TSensorSize dim{}, apd{};
  w2.Tablet.With([&](TTabletCaptureState& s) {
    // The first report after StartCapture resets the pen, line and point counters and records the
    // start tick.
    if (s.TabletFirstPacket) {
      first = true;
      s.TabletFirstPacket = false;
      s.TabletPenDown = false;
      s.TabletFixedRate = false;
      s.TabletStartTick = now;
      s.TabletPointCount = 0;
      s.TabletLine = 1;
      s.TabletLastDrawnLine = 0;
      s.TabletPressureScale = maxPressure >= 256 ? double(kMaxFramePressure) / maxPressure : 1.0;
      s.TabletLastMaxX = s.APD.MaxX;
      s.TabletLastMaxY = s.APD.MaxY;
    }
    dim = s.TabletDim;
    apd = s.APD;
    // Rotation uses TabletDim, the box that StartCapture set.
    TurnHidPoint(angle, s.TabletDim, x, y);
    // A Wintab tablet PC maps its own area; every other tablet's pen is inside.
    inArea = pressure > 0 && s.Kind != dkTabletPC && (WintabKinds + DigitizerKinds).Contains(s.Kind);
    // A pen-up after a pen-down ends the line, so the next in-area point carries the next line
    // number. Points outside the area are not counted and produce no frame.
    if (inArea) {
      s.TabletPenDown = true;
      ++s.TabletPointCount;
    } else if (s.TabletPenDown) {
      ++s.TabletLine;
      s.TabletPenDown = false;
    }
    // pressure x 255 / maximum, truncated, in whole numbers.
    z = maxPressure >= 256 ? std::min<uint32_t>(kMaxFramePressure, uint32_t(int64_t(pressure) * kMaxFramePressure /
                                                                              maxPressure))
                           : std::min<uint32_t>(kMaxFramePressure, uint32_t(pressure));
    pointCount = s.TabletPointCount;
    line = s.TabletLine;
    startTick = s.TabletStartTick;
  });
  if (first && LogEnabled()) {
    LogHidBox("TabletDim", dim);
    LogHidBox("APD", apd);
  }
  TOutputBioDataItem out;
  {
    std::scoped_lock hold(*g.BioDataLock);
    if (!g.globBioData) return;
    TBioData& bd = *g.globBioData;
    // The first report clears the timestamp and writes a header frame with the box maxima, even
    // when the pen is not down.
    if (first) {
      bd.GMTStamp = {};
      bd.AddInputFrame(TDataFrameEx{apd.MaxX, apd.MaxY, 0, 0, 0, 0});
    }
    if (!inArea) return;
    // The frame's time is ticks since the first report. `out` receives the frame as stored, and
    // its coordinates are what gets drawn.
    bd.AddInputFrame(
        TDataFrameEx{Low16SignedFrame(x), Low16SignedFrame(y), z, uint32_t(pointCount), line, now - startTick}, &out);
  }
  // The end-of-signing detector is told about data only for points inside the area.
  if (g.globSignFinishedHandler) g.globSignFinishedHandler->DataReceived(kHidReportData);
  if (!g.CanvasLock) return;
  bool drew = false;
  {
    std::scoped_lock hold(*g.CanvasLock);
    const PVCanvas* canvas = g.globCanvas.get();
    if (canvas) {
      THostCanvasHold hostLock(canvas);
      w2.Tablet.With([&](TTabletCaptureState& s) {
        // A line number not yet drawn starts a new stroke with MoveTo, so separate lines are never
        // joined on the canvas.
        newStroke = s.TabletLine != s.TabletLastDrawnLine;
        s.TabletLastDrawnLine = s.TabletLine;
      });
      if (newStroke) FStroke.MoveTo(float(out.x), float(out.y));
      FStroke.LineTo(uint8_t(std::min<uint32_t>(z, kMaxInkPressure)), 0, *canvas, float(out.x), float(out.y));
      drew = true;
    }
  }
  // OnChange runs only after the canvas lock has been released.
  if (drew) w2.OnChange();
}

}  // namespace pvpad
