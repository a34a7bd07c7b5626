/*
 * Loads the built-in 8x8 font from the platform's embedded resource on the first call and keeps it
 * for the rest of the process.
 */
#include <algorithm>
#include <stdexcept>

#include "devices/display/LcdBase.h"
#include "platform/Resources.h"

namespace pvpad {

const LCDFont8x8Data& BuiltinLCDFont8x8() {
  static const LCDFont8x8Data font = [] {
    const auto bytes = platform::FindBuiltinResource("LCDFont8x8.bin");
    // A resource of any other size throws. Because the static is then left uninitialised, the next
    // call tries again.
    if (bytes.size() != sizeof(LCDFont8x8Data)) throw std::runtime_error("the built-in 8x8 font is missing");
    LCDFont8x8Data data{};
    std::copy(bytes.begin(), bytes.end(), data.begin());
    return data;
  }();
  return font;
}

}  // namespace pvpad
