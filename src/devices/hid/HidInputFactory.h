#pragma once
// Makes the HID pad object of a device kind.
namespace pvpad {

class THidInputFactory {
 public:
  THidInputFactory() = default;
  THidInputFactory(const THidInputFactory&) = delete;
  THidInputFactory& operator=(const THidInputFactory&) = delete;
};

}  // namespace pvpad
