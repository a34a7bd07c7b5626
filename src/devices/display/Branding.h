#pragma once
// Branding of the driver's windows and dialogs: captions and pictures, from
// the branding file named in the registry.
#include <string>

namespace pvpad {

class TBrandingInfoDriver {
 public:
  TBrandingInfoDriver() = default;
  TBrandingInfoDriver(const TBrandingInfoDriver&) = delete;
  TBrandingInfoDriver& operator=(const TBrandingInfoDriver&) = delete;
  std::string DialogsCaption;  // 8-bit
};

// Loads the branding file named in the registry into `branding`; a missing
// or unnamed file leaves it as it is.
void LoadBrandingFile(TBrandingInfoDriver& branding);

}  // namespace pvpad
