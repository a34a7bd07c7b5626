#pragma once
// Frame blocks handed out to hosts by the array exports.
namespace pvpad {

class TBioDataExportManager {
 public:
  TBioDataExportManager() = default;
};

}  // namespace pvpad
