#pragma once
// The Wintab capture: the open tablet (globTablet), its start, the screen
// region of a TabletPC capture and the display's angle.
#include <cstdint>
#include <memory>
#include <string>

#include "devices/tablet/Tablet.h"

namespace pvpad {

// The open tablet of a Wintab capture.
class TWintabTablet {
 public:
  explicit TWintabTablet(std::shared_ptr<TTablet> tablet) : FTablet(std::move(tablet)) {}
  TWintabTablet(const TWintabTablet&) = delete;
  TWintabTablet& operator=(const TWintabTablet&) = delete;

  // The context ends; the layer posts nothing more.
  void Close() { FTablet->Close(); }
  void Disable() { FTablet->SetEnabled(false); }
  // Messages still queued for the window thread run no handler, and the
  // handler adds no frame from now on.
  void RemovePacketHandler();
  const TTablet& Tablet() const { return *FTablet; }

 private:
  std::shared_ptr<TTablet> FTablet;
};

// Opens the configured tablet for a capture; its device name, "no pad" when
// none opened. Throws EWintabLoad for a layer without one of its names.
std::string StartWintab();

// The angle the TabletPC readers turn their points by: 0, 90, 180 or 270.
int32_t GetTabletAngle();

// setWintabTabletPCRegion after its start-up and its all-zero test: keeps the
// region and, for kinds 2 and 8, maps it onto the tablet.
void ApplyTabletRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The orientation of the display to the angle: 0 -> 0, 1 -> 270, 2 -> 180, 3 -> 90.
int32_t AngleOfOrientation(int orientation);

}  // namespace pvpad
