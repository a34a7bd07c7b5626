#pragma once
// The pad admission list of the driver (globPadSerialFilter): which HID pads,
// by serial number, the driver accepts. Loaded once per start-up.
#include <string>
#include <vector>

namespace pvpad {

class TPadSerialFilter {
 public:
  TPadSerialFilter() = default;
  TPadSerialFilter(const TPadSerialFilter&) = delete;
  TPadSerialFilter& operator=(const TPadSerialFilter&) = delete;

  // False when there is no such file (every pad admitted) or when it cannot
  // be read or fails its check (then no pad is admitted).
  bool LoadFromFile(const std::string& fileName);
  // True without a list file; else when the list holds the serial number the
  // pad reports, without regard to case.
  bool IsEnabled(const std::string& serialNumber) const;
  // The first filter for a stored pad, whose settings hold the number in its
  // settings-safe form: true when some entry has that form. Forms of several
  // numbers may meet, so the opened pad's own number is checked again.
  bool MayBeEnabled(const std::string& settingsSafeNumber) const;
  bool Loaded() const { return FLoaded; }
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  std::vector<std::string> FSerialList;
  bool FLoaded = false;
};

}  // namespace pvpad
