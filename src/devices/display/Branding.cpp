#include "devices/display/Branding.h"

namespace pvpad {

// The branding file format comes with the branding loader; nothing to load yet.
void LoadBrandingFile(TBrandingInfoDriver&) {}

}  // namespace pvpad
