#pragma once
// Carrier of the Wintab packet handler; made by the Wintab family's start-up.
// The tablet capture state it writes is the shared capture object's.
#include <atomic>
#include <functional>

#include "capture/InkStroke.h"
#include "capture/TabletState.h"
#include "devices/tablet/WintabTypes.h"

namespace pvpad {

class TWrapper2 {
 public:
  TWrapper2() = default;
  TWrapper2(const TWrapper2&) = delete;
  TWrapper2& operator=(const TWrapper2&) = delete;

  // One packet of the open tablet, on the library's window thread.
  void Tablet1Packet(uint32_t packetNumber, wintab::HCtx context, const uint8_t* packet);
  // Frames of packets still arriving are refused from now on (under BioDataLock),
  // until the next capture start arms the handler again.
  void Disarm();
  void Arm();

 private:
  TInkStroke Stroke;         // window thread only
  bool Armed = false;        // BioDataLock
};

}  // namespace pvpad
