#include "devices/display/Branding.h"

namespace pvpad {

// Reads nothing today: the defaults stay. TODO(display): the branding file format.
void LoadBrandingFile(TBrandingInfoDriver&) {}

}  // namespace pvpad
