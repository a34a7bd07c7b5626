#pragma once
// The screens a TabletPC capture maps onto: the monitors (Xinerama) and the
// primary output's rotation (XRandR), read through a display connection of
// our own and kept until the next refresh. Tests install a fake.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace pvpad::platform {

struct TMonitor {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TScreenRect {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

struct TDisplaySnapshot {
  std::vector<TMonitor> Monitors;  // none without a display
  // The primary output's orientation: 0 upright, 1, 2, 3 quarter turns
  // counter-clockwise; none when it cannot be read.
  std::optional<int> Orientation;
};

class IDisplayInfo {
 public:
  virtual ~IDisplayInfo() = default;
  // What the last refresh read.
  virtual TDisplaySnapshot Snapshot() = 0;
  // Reads the display again, at most once a second.
  virtual void Refresh() = 0;
};

// The monitor a region lies on: the one it overlaps most, else the nearest
// (the distance between the rectangles); none without monitors.
std::optional<TMonitor> NearestMonitor(const std::vector<TMonitor>& monitors, const TScreenRect& region);
// The smallest left and the smallest top over all monitors (the virtual
// screen's origin); INT32_MAX for each without monitors.
void VirtualScreenOrigin(const std::vector<TMonitor>& monitors, int32_t& left, int32_t& top);

// XRandR rotation bits (RR_Rotate_0 1, _90 2, _180 4, _270 8; reflection bits
// ignored) to the orientation; none for anything else.
std::optional<int> OrientationFromRandrRotation(uint16_t rotation);

// The display of an X server: the one `name` names (":1"), DISPLAY when
// empty. A read without a connection opens one, so a server that starts later
// is found; a connection whose server went away gives the no-display
// snapshot and is closed.
class TX11DisplayInfo final : public IDisplayInfo {
 public:
  explicit TX11DisplayInfo(std::string name = {}) : Name(std::move(name)) {}
  ~TX11DisplayInfo() override;
  TX11DisplayInfo(const TX11DisplayInfo&) = delete;
  TX11DisplayInfo& operator=(const TX11DisplayInfo&) = delete;

  TDisplaySnapshot Snapshot() override;
  void Refresh() override;

 private:
  void Read();

  const std::string Name;
  std::mutex M;  // leaf: held for no call out of the platform layer
  _XDisplay* Display = nullptr;
  bool Read_ = false;
  uint32_t LastRead = 0;
  TDisplaySnapshot Last;
};

// The display every caller uses: the X11 one unless a test installed another.
IDisplayInfo& CurrentDisplayInfo();
// Installs a display (nullptr restores the X11 one); the caller keeps ownership.
void InstallDisplayInfo(IDisplayInfo* display);

}  // namespace pvpad::platform
