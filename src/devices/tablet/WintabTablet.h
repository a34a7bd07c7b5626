#pragma once
// The Wintab capture: the open tablet and its start.
#include <cstdint>
#include <memory>
#include <string>

#include "capture/TabletRegion.h"
#include "devices/tablet/Tablet.h"

namespace pvpad {

class TWrapper2;

// The open tablet of a Wintab capture.
class TWintabTablet {
 public:
  // `handler` carries the tablet's packet handler and outlives the open tablet.
  TWintabTablet(std::shared_ptr<TTablet> tablet, TWrapper2& handler) : FTablet(std::move(tablet)), FHandler(handler) {}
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
  TWrapper2& FHandler;
};

// Opens the configured tablet for a capture into `open` with the packet
// handler `handler`; its device name, "no pad" when none opened (the one
// already open: its name). Throws EWintabLoad for a layer without one of its names.
std::string StartWintab(TWrapper2* handler, std::shared_ptr<TWintabTablet>& open);

}  // namespace pvpad
