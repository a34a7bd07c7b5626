// The screen region of a TabletPC capture.
#include "api/ExportSupport.h"
#include "capture/TabletRegion.h"

extern "C" {

void setWintabTabletPCRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  Guarded("setWintabTabletPCRegion", [&] {
    InitializeDLL();
    Log("setWintabTabletPCRegion: entering.");
    if (X1 == 0 && Y1 == 0 && X2 == 0 && Y2 == 0) return;
    pvpad::ApplyTabletRegion(X1, Y1, X2, Y2);
    Log("setWintabTabletPCRegion: exiting.");
  });
}

}  // extern "C"
