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
  // Keeps `path` as the list's file; reads nothing today, so the list stays
  // empty. TODO(search): read the admission list.
  void LoadFromFile(const std::string& path) { FFileName = path; }
  const std::string& FileName() const { return FFileName; }
  // TODO(pad admission list): the list read from the file; until then every pad is admitted.
  bool Admits(const std::string& /*uniqueId*/) const { return true; }

 private:
  std::string FFileName;
};

}  // namespace pvpad
