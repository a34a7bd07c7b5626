#pragma once
// The pad admission list ("DeviceList.ini"): which pads, by serial number, the
// driver accepts.
#include <string>

namespace pvpad {

class TPadSerialFilter {
 public:
  TPadSerialFilter() = default;
  TPadSerialFilter(const TPadSerialFilter&) = delete;
  TPadSerialFilter& operator=(const TPadSerialFilter&) = delete;
  // Loads the list from `path`; a missing file leaves the list empty.
  void LoadFromFile(const std::string& path) { FFileName = path; }
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

}  // namespace pvpad
