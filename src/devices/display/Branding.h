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

// The branding file named in the registry into `branding`. Today it reads
// nothing and leaves `branding` as it is. TODO(display): read the file.
void LoadBrandingFile(TBrandingInfoDriver& branding);

}  // namespace pvpad
