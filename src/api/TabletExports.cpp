// The screen region of a TabletPC capture.
#include "api/ExportSupport.h"



extern "C" {

void setWintabTabletPCRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  Guarded("setWintabTabletPCRegion", [&] {
    InitializeDLL();
    Log("setWintabTabletPCRegion: entering.");
    if (X1 == 0 && Y1 == 0 && X2 == 0 && Y2 == 0) return;
    if (LogEnabled()) {
      Log("setWintabTabletPCRegion: X1 = " + std::to_string(X1));
      Log("setWintabTabletPCRegion: Y1 = " + std::to_string(Y1));
      Log("setWintabTabletPCRegion: X2 = " + std::to_string(X2));
      Log("setWintabTabletPCRegion: Y2 = " + std::to_string(Y2));
    }
    auto& g = Globals();
    {
      std::scoped_lock hold(g.ValueLock);
      g.SavedTabletRegion = {X1, Y1, X2, Y2};
    }
    // The mapping onto the tablet for kinds 2 and 8 comes with the tablets.
    Log("setWintabTabletPCRegion: exiting.");
  });
}

}  // extern "C"
