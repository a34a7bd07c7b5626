#include "frame/DriverGlobals.h"

#include "devices/BioData.h"
#include "devices/BioDataExport.h"
#include "devices/DeviceKindFilter.h"
#include "devices/ParamStrParser.h"
#include "devices/biodata/BitmapTracer.h"
#include "devices/biodata/SignFinishedHandler.h"
#include "devices/dialogs/VgUiDriver.h"
#include "devices/display/Branding.h"
#include "devices/display/DeviceResources.h"
#include "devices/display/LcdObjects.h"
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/PvPadCom.h"
#include "devices/search/PadSerialFilter.h"
#include "devices/serial/Wrapper.h"
#include "devices/tablet/HidDeviceController.h"
#include "devices/tablet/HidTablet.h"
#include "devices/tablet/Wrapper2.h"
#include "frame/ThreadSafe.h"
#include "platform/Bitmap.h"
#include "platform/Event.h"
#include "security/encryptors/Emulation.h"

namespace pvpad {

DriverGlobals::DriverGlobals() = default;
// Shut-down has freed the start-up objects in their order by now; what is left
// goes in reverse order of declaration.
DriverGlobals::~DriverGlobals() = default;

}  // namespace pvpad
