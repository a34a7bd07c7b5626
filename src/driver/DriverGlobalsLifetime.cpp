// The globals' constructor and destructor, beside start-up: freeing the
// start-up objects needs every one of their classes.
#include "state/DriverGlobals.h"

#include "base/ThreadSafe.h"
#include "bindings/PvPadCom.h"
#include "bindings/VgUiDriver.h"
#include "capture/CaptureShared.h"
#include "devices/display/Branding.h"
#include "devices/display/DeviceResources.h"
#include "devices/display/LcdObjects.h"
#include "driver/DeviceFamilies.h"
#include "driver/DocViewer.h"
#include "model/DeviceKindFilter.h"
#include "model/PadSerialFilter.h"
#include "model/ParamStrParser.h"
#include "platform/Bitmap.h"
#include "platform/Event.h"
#include "record/BioData.h"
#include "record/BioDataExport.h"
#include "record/BitmapTracer.h"
#include "record/SignFinishedHandler.h"
#include "security/encryptors/Emulation.h"

namespace pvpad {

DriverGlobals::DriverGlobals() : globFamilies(MakeDeviceFamilies()) {}
// Shut-down has freed the start-up objects in their order by now; what is left
// goes in reverse order of declaration.
DriverGlobals::~DriverGlobals() = default;

}  // namespace pvpad
