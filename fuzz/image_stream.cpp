// The 16-bit image stream decoder on arbitrary input, both modes: no read
// past the input, and a decoded picture the size its header gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/display/RunLengthImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  for (bool transparent : {false, true}) {
    pvpad::TImgDecoder decoder;
    if (decoder.Decode(stream, transparent) &&
        int64_t(decoder.Bitmap().Width()) * decoder.Bitmap().Height() !=
            int64_t(decoder.Header().bmpWidth) * decoder.Header().bmpHeight)
      std::abort();
  }
  return 0;
}
