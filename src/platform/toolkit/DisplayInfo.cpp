/*
 * Describes the X display for the window code: Xinerama gives the monitor rectangles and RandR
 * gives the rotation of the primary output, both read over the library's own connection from
 * X11Connections. TX11DisplayInfo keeps the last snapshot under its mutex, reads it on first use
 * and rereads it on Refresh at most once a second. A lost connection empties the snapshot and is
 * closed, so the next read opens a new one. A test can install its own IDisplayInfo in place of
 * the X11 one. NearestMonitor and VirtualScreenOrigin are pure geometry over a monitor list.
 */
#include "platform/DisplayInfo.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>

#include "platform/Time.h"
#include "platform/toolkit/X11.h"
#include "platform/X11Connections.h"

namespace pvpad::platform {

namespace {

// After a read, Refresh rereads only once this many milliseconds have passed; Snapshot never
// rereads after the first read.
constexpr uint32_t kMinRefreshMs = 1000;

// The distance between two intervals on one axis, 0 when they overlap or touch; for example [0,10]
// and [15,20] give 5.
int64_t GapBetween(int64_t a1, int64_t a2, int64_t b1, int64_t b2) {
  if (a2 < b1) return b1 - a2;
  if (b2 < a1) return a1 - b2;
  return 0;
}

// A function-local static, so it exists before any install; null means the X11 reader is used.
std::atomic<IDisplayInfo*>& Installed() {
  static std::atomic<IDisplayInfo*> display{nullptr};
  return display;
}

// Returns nullopt when RandR is missing, when screen resources cannot be read, or when no output
// checked has a CRTC with a single known rotation.
std::optional<int> PrimaryOrientation(::Display* dpy) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase)) return std::nullopt;
  const Window root = DefaultRootWindow(dpy);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
  if (!res) return std::nullopt;
  std::optional<int> orientation;
  RROutput primary = XRRGetOutputPrimary(dpy, root);
  // No primary output set: the first output that shows something.
  for (int i = 0; !orientation && i <= res->noutput; ++i) {
    // Index 0 tries the primary output and indices 1 to noutput walk res->outputs, which is why
    // the loop bound is <= noutput.
    const RROutput output = i == 0 ? primary : res->outputs[i - 1];
    // The primary is 0 when none is set, and such an entry is skipped.
    if (output == 0) continue;
    XRROutputInfo* info = XRRGetOutputInfo(dpy, res, output);
    if (!info) continue;
    // An output whose crtc is 0 gives no orientation, so the loop goes on to the next output; the
    // loop stops at the first orientation found.
    if (info->crtc != 0) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, info->crtc)) {
        orientation = OrientationFromRandrRotation(crtc->rotation);
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(res);
  return orientation;
}

// Uses the Xinerama screens when Xinerama is active. Otherwise, or when it reports none, there is
// one monitor the size of the default screen at 0,0, so the list is never empty.
std::vector<TMonitor> Monitors(::Display* dpy) {
  std::vector<TMonitor> monitors;
  if (XineramaIsActive(dpy)) {
    int n = 0;
    if (XineramaScreenInfo* screens = XineramaQueryScreens(dpy, &n)) {
      for (int i = 0; i < n; ++i)
        monitors.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
      XFree(screens);
    }
  }
  if (monitors.empty()) {
    const int screen = DefaultScreen(dpy);
    monitors.push_back({0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)});
  }
  return monitors;
}

}  // namespace

// Picks the monitor with the largest overlap with r; when none overlaps, it picks the one with the
// smallest squared gap. Ties keep the earlier monitor, and an empty list gives nullopt.
std::optional<TMonitor> NearestMonitor(const std::vector<TMonitor>& monitors, const TScreenRect& r) {
  // The corners may come in either order; they are sorted here.
  const int64_t rx1 = std::min(r.X1, r.X2), rx2 = std::max(r.X1, r.X2);
  const int64_t ry1 = std::min(r.Y1, r.Y2), ry2 = std::max(r.Y1, r.Y2);
  std::optional<TMonitor> best;
  int64_t bestArea = -1, bestGap = INT64_MAX;
  for (const TMonitor& m : monitors) {
    // The right and bottom edges are summed in 64 bits, so Left + Width cannot overflow int32.
    const int64_t mx1 = m.Left, mx2 = int64_t{m.Left} + m.Width, my1 = m.Top, my2 = int64_t{m.Top} + m.Height;
    const int64_t w = std::min(rx2, mx2) - std::max(rx1, mx1);
    const int64_t h = std::min(ry2, my2) - std::max(ry1, my1);
    // A rectangle that only touches a monitor's edge has w or h of 0 and counts as no overlap.
    const int64_t area = w > 0 && h > 0 ? w * h : 0;
    const int64_t gx = GapBetween(rx1, rx2, mx1, mx2), gy = GapBetween(ry1, ry2, my1, my2);
    const int64_t gap = gx * gx + gy * gy;
    // The first monitor always beats the starting bestArea of -1. For example, with r at 0..10 on
    // both axes, a monitor spanning x 20..30 has a gap of 10 (100 squared) and beats one spanning
    // -30..-20 (gap 20, 400).
    if (area > bestArea || (area == 0 && bestArea == 0 && gap < bestGap)) {
      best = m;
      bestArea = area;
      bestGap = gap;
    }
  }
  return best;
}

// With an empty list, both left and top stay INT32_MAX.
void VirtualScreenOrigin(const std::vector<TMonitor>& monitors, int32_t& left, int32_t& top) {
  left = top = INT32_MAX;
  for (const TMonitor& m : monitors) {
    left = std::min(left, m.Left);
    top = std::min(top, m.Top);
  }
}

// Only the four rotation bits are read, and the reflection bits above them are ignored. A value
// with no rotation bit, or with more than one, gives nullopt; the results 0 to 3 are quarter
// turns.
std::optional<int> OrientationFromRandrRotation(uint16_t rotation) {
  switch (rotation & 0x0F) {
    case RR_Rotate_0:
      return 0;
    case RR_Rotate_90:
      return 1;
    case RR_Rotate_180:
      return 2;
    case RR_Rotate_270:
      return 3;
    default:
      return std::nullopt;
  }
}

// Closes the connection that Read opened.
TX11DisplayInfo::~TX11DisplayInfo() { x11::CloseConnection(Display); }

// Runs with M held. A connection is opened whenever none is held, so a read after a lost
// connection tries the server again; an empty Name means DISPLAY.
void TX11DisplayInfo::Read() {
  if (!Display) Display = x11::OpenConnection(Name.empty() ? nullptr : Name.c_str());
  // Stays empty, with no monitors and no orientation, when no server can be reached.
  TDisplaySnapshot s;
  if (::Display* dpy = Display) {
    s.Monitors = Monitors(dpy);
    s.Orientation = PrimaryOrientation(dpy);
    // What a broken connection answered is Xlib's cached screen, not the server's.
    if (x11::Lost(dpy)) {
      // The partial answers are dropped together with the connection, and the next Read opens a
      // new one.
      s = {};
      x11::CloseConnection(std::exchange(Display, nullptr));
    }
  }
  Last = std::move(s);
  // Read_ is set even after a failed read, so Snapshot does not retry; only Refresh does, once
  // kMinRefreshMs has passed.
  Read_ = true;
  LastRead = TickCount();
}

TDisplaySnapshot TX11DisplayInfo::Snapshot() {
  std::scoped_lock lock(M);
  if (!Read_) Read();
  return Last;
}

void TX11DisplayInfo::Refresh() {
  std::scoped_lock lock(M);
  // The unsigned subtraction stays correct across TickCount wrap-around; for example, LastRead
  // 5000 and now 5600 give 600, so there is no reread.
  if (!Read_ || TickCount() - LastRead >= kMinRefreshMs) Read();
}

IDisplayInfo& CurrentDisplayInfo() {
  // An installed display wins; otherwise one process-wide X11 reader, made on the first call, is
  // used.
  if (IDisplayInfo* d = Installed().load()) return *d;
  static TX11DisplayInfo x11;
  return x11;
}

// Takes no ownership, and nullptr restores the X11 reader.
void InstallDisplayInfo(IDisplayInfo* display) { Installed().store(display); }

}  // namespace pvpad::platform
