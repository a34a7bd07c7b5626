/*
 * Finds the first evdev node that reports a pen and reads it for a context through libevdev.
 * TEvdevHandle owns a node's descriptor and libevdev handle for both the scan and the reader.
 * TEvdevSource's Body waits in poll on the node and on an eventfd that WakeUp writes, so a blocked
 * wait can be woken. Body passes each event through EvdevStep and sends its result to the target.
 * AxisFromAbsinfo and EvdevTabletInfo turn the kernel's absinfo into the WT_AXIS records the layer
 * reports.
 */
#include "EvdevTablet.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "EvdevStep.h"

namespace pvwintab {

namespace {

constexpr const char* kEvdevInterfaceId = "pvWintab evdev layer";

// Owns a node's descriptor and its libevdev handle; copying is deleted so each is released once,
// with the libevdev handle freed before the descriptor is closed.
struct TEvdevHandle {
  int Fd = -1;
  libevdev* Dev = nullptr;
  TEvdevHandle() = default;
  TEvdevHandle(const TEvdevHandle&) = delete;
  TEvdevHandle& operator=(const TEvdevHandle&) = delete;
  ~TEvdevHandle() {
    if (Dev) libevdev_free(Dev);
    if (Fd >= 0) ::close(Fd);
  }
  bool Open(const std::string& path) {
    // Non-blocking, so libevdev_next_event returns -EAGAIN instead of blocking, and Body waits in
    // poll instead.
    Fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return false;
    return libevdev_new_from_fd(Fd, &Dev) == 0;
  }
  // Expects a successful Open; both callers test Open first with &&.
  bool IsPen() const {
    return libevdev_has_event_code(Dev, EV_KEY, BTN_TOOL_PEN) && libevdev_has_event_code(Dev, EV_ABS, ABS_X) &&
           libevdev_has_event_code(Dev, EV_ABS, ABS_Y);
  }
  TTabletInfo Info() const {
    const char* name = libevdev_get_name(Dev);
    // The X and Y absinfo pointers are dereferenced without a check, which relies on IsPen having
    // found both axes; pressure stays null when the node has no ABS_PRESSURE.
    return EvdevTabletInfo(name ? name : "", *libevdev_get_abs_info(Dev, ABS_X), *libevdev_get_abs_info(Dev, ABS_Y),
                           libevdev_has_event_code(Dev, EV_ABS, ABS_PRESSURE) ? libevdev_get_abs_info(Dev, ABS_PRESSURE)
                                                                              : nullptr);
  }
};

// Seconds times 1000 plus whole milliseconds, truncated to 32 bits: sec 2, usec 345678 give 2345.
uint32_t EventMs(const input_event& ev) {
  return static_cast<uint32_t>(uint64_t(ev.input_event_sec) * 1000 + uint64_t(ev.input_event_usec) / 1000);
}

class TEvdevSource final : public TPacketSource {
 public:
  TEvdevSource(std::shared_ptr<ISampleTarget> target, const std::string& path, bool grab)
      : TPacketSource(std::move(target)), Path(path), Grab(grab) {
    // If the eventfd cannot be made, Wake stays -1 and Body returns at once.
    Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~TEvdevSource() override {
    if (Wake >= 0) ::close(Wake);
  }

 protected:
  void WakeUp() override {
    const uint64_t one = 1;
    // Any nonzero counter makes the eventfd readable, so the write's result is not needed.
    if (Wake >= 0) [[maybe_unused]] auto n = ::write(Wake, &one, sizeof one);
  }

  void Body() override {
    TEvdevHandle h;
    if (Wake < 0 || !h.Open(Path) || !h.IsPen()) return;
    // With a grab, other readers of the node get no events until the ungrab at the end of Body.
    if (Grab) libevdev_grab(h.Dev, LIBEVDEV_GRAB);
    TEvdevPenState state;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    while (!Stopping()) {
      input_event ev{};
      const int rc = libevdev_next_event(h.Dev, flags, &ev);
      // In sync mode, -EAGAIN means the resync is drained, so reading goes back to normal mode. In
      // normal mode, it waits with no timeout until the node or the wake eventfd is readable;
      // EINTR only retries.
      if (rc == -EAGAIN) {
        if (flags == LIBEVDEV_READ_FLAG_SYNC) {
          flags = LIBEVDEV_READ_FLAG_NORMAL;
          continue;
        }
        pollfd fds[2] = {{h.Fd, POLLIN, 0}, {Wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;  // unplugged
        continue;
      }
      if (rc < 0) break;
      // rc 1: SYN_DROPPED in normal mode, or one of the resync's events.
      if (rc == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
      const TEvdevStepResult r = EvdevStep(state, ev.type, ev.code, ev.value, EventMs(ev));
      // An entering proximity is sent before the report's packet and a leaving one after it, so
      // the lift packet arrives before the leave.
      if (r.Proximity && *r.Proximity) Out().Proximity(true);
      // Deliver returns false once the context is stopping, which ends the loop.
      if (r.Packet && !Out().Deliver(*r.Packet, false)) break;
      if (r.Proximity && !*r.Proximity) Out().Proximity(false);
    }
    if (Grab) libevdev_grab(h.Dev, LIBEVDEV_UNGRAB);
  }

 private:
  std::string Path;
  bool Grab;
  int Wake = -1;
};

}  // namespace

// The kernel resolution is units per millimetre and becomes lines per inch in 16.16 fixed point.
// For example, resolution 100 gives 2540 lines per inch, stored as 2540 × 65536 = 166461440,
// clamped to 0xFFFFFFFF.
WT_AXIS AxisFromAbsinfo(const input_absinfo& abs) {
  WT_AXIS a{abs.minimum, abs.maximum, WT_TU_NONE, 0};
  if (abs.resolution > 0) {
    a.axUnits = WT_TU_INCHES;
    const double linesPerInch = double(abs.resolution) * 25.4;
    a.axResolution = static_cast<WT_FIX32>(std::min(std::llround(linesPerInch * 65536.0), 0xFFFFFFFFLL));
  }
  return a;
}

TTabletInfo EvdevTabletInfo(const std::string& name, const input_absinfo& x, const input_absinfo& y,
                            const input_absinfo* pressure) {
  TTabletInfo info;
  info.InterfaceId = kEvdevInterfaceId;
  info.DeviceName = name;
  info.X = AxisFromAbsinfo(x);
  info.Y = AxisFromAbsinfo(y);
  if (pressure) {
    info.HasPressure = true;
    info.Pressure = WT_AXIS{pressure->minimum, pressure->maximum, WT_TU_NONE, 0};
  }
  info.PacketRate = 0;  // evdev does not tell
  return info;
}

// Accepts names made of "event" and 1 to 5 digits. They are sorted by number, so event2 comes
// before event10, and the first node that opens and is a pen wins. A folder that cannot be read
// gives nullopt.
std::optional<TEvdevPen> FindEvdevPen(const std::string& folder) {
  std::vector<int> numbers;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n.rfind("event", 0) != 0 || n.size() == 5 || n.size() > 10) continue;
      if (!std::all_of(n.begin() + 5, n.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      numbers.push_back(std::stoi(n.substr(5)));
    }
    ::closedir(dir);
  }
  std::sort(numbers.begin(), numbers.end());
  for (int n : numbers) {
    const std::string path = folder + "/event" + std::to_string(n);
    TEvdevHandle h;
    // A node that will not open is skipped; each handle is closed when its iteration ends.
    if (h.Open(path) && h.IsPen()) return TEvdevPen{path, h.Info()};
  }
  return std::nullopt;
}

std::shared_ptr<TPacketSource> StartEvdevSource(const std::string& path, const TTabletInfo&, bool grab,
                                                std::shared_ptr<ISampleTarget> target) {
  auto source = std::make_shared<TEvdevSource>(std::move(target), path, grab);
  source->Start();
  return source;
}

}  // namespace pvwintab
