#pragma once
// One pad admission list file ("DeviceList.ini"): the serial numbers of
// section "Common", one a line, checked by "Value" of section "Security",
// the SHA-512 over the entries in file order as 128 upper-case hex digits.
#include <string>
#include <vector>

namespace pvpad {

class TPadList {
 public:
  explicit TPadList(std::string fileName) : FFileName(std::move(fileName)) {}

  // True when the check value matches; the entries then replace the list.
  bool Load();
  // Adds the numbers the list lacks and writes the file with its check value.
  bool Write(const std::vector<std::string>& numbers);
  // Sorted without regard to case; each number once.
  const std::vector<std::string>& Entries() const { return FList; }

 private:
  void Add(const std::string& number);

  std::string FFileName;
  std::vector<std::string> FList;
};

// The SHA-512 check value of entries in this order.
std::string PadListCheckValue(const std::vector<std::string>& entries);

}  // namespace pvpad
