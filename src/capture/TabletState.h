#pragma once
// The tablet capture's state: one object, owned by the shared capture object
// (capture/CaptureShared.h), under one leaf lock. The Wintab capture and the HID
// digitizer reader share it; only one of them runs at a time.
#include <array>
#include <cstdint>
#include <mutex>

#include "model/DeviceKind.h"
#include "model/DeviceTypes.h"

namespace pvpad {

struct TTabletCaptureState {
  int Kind = dkNoDevice;     // of the capture's settings
  int32_t Version = 0;
  TSensorSize TabletDim{};   // the whole tablet in tablet units
  TSensorSize APD{};         // the accepted part of the tablet and its resolution
  bool IgnoreTabletRotation = false;
  bool TabletFirstPacket = false;
  bool TabletPenDown = false;
  int32_t TabletPointCount = 0;
  uint8_t TabletLine = 1;
  uint8_t TabletLastDrawnLine = 0;
  uint32_t TabletStartTick = 0;
  int32_t TabletPacketRate = 0;
  bool TabletFixedRate = false;
  int32_t TabletPacketInterval = 0;
  double TabletPressureScale = 1.0;
  int32_t PressureMax = 0;   // of the open Wintab tablet
  int32_t TabletLastMaxX = 0, TabletLastMaxY = 0;
  std::array<int32_t, 4> TabletRegionRequest{};  // screen pixels
  double TabletRegionScaleX = 0, TabletRegionScaleY = 0;
  int32_t ActiveMonitorX = 0, ActiveMonitorY = 0;
  bool AngleFailureLogged = false;  // once a capture
};

class TTabletState {
 public:
  // f(state) under the tablet lock, a leaf: f takes no other lock and calls nothing out.
  template <class F>
  auto With(F&& f) {
    std::scoped_lock hold(Lock);
    return f(State);
  }

 private:
  std::mutex Lock;
  TTabletCaptureState State;
};

}  // namespace pvpad
