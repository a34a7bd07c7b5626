#pragma once
// The Wintab context of a Wintab capture.
#include <string>

namespace pvpad {

// TODO(Wintab): the tablet context and its packets; until then no tablet opens.
class TWintabTablet {
 public:
  TWintabTablet() = default;
  TWintabTablet(const TWintabTablet&) = delete;
  TWintabTablet& operator=(const TWintabTablet&) = delete;

  void Close() {}
  void Disable() {}
  void RemovePacketHandler() {}
};

// Opens the Wintab context of the configured tablet; the device text it found,
// "no pad" when none.
inline std::string StartWintab() { return "no pad"; }

}  // namespace pvpad
