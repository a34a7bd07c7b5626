#pragma once
// The real backend: the first evdev node that is a pen (BTN_TOOL_PEN, ABS_X,
// ABS_Y), read through libevdev.
#include <memory>
#include <optional>
#include <string>

#include "Source.h"

struct input_absinfo;

namespace pvwintab {

struct TEvdevPen {
  std::string Path;
  TTabletInfo Info;
};

// An axis from the kernel's absinfo: units/mm become lines per inch
// (x 25.4); no resolution gives no units.
WT_AXIS AxisFromAbsinfo(const input_absinfo& abs);
// The tablet as the layer tells it, from the node's name and axes (pressure may be null).
TTabletInfo EvdevTabletInfo(const std::string& name, const input_absinfo& x, const input_absinfo& y,
                            const input_absinfo* pressure);

// Event nodes of `folder` in number order; the first pen.
std::optional<TEvdevPen> FindEvdevPen(const std::string& folder = "/dev/input");

// Reads the pen at `path` for a context; grabs the device (no other reader
// sees it) unless grab is false.
std::shared_ptr<TPacketSource> StartEvdevSource(const std::string& path, const TTabletInfo& info, bool grab,
                                                std::shared_ptr<ISampleTarget> target);

}  // namespace pvwintab
