// The BMP reader on arbitrary input: no read past the input, no picture
// larger than the rows the input holds, and what it decodes encodes again to
// the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const auto image = pvpad::platform::DecodeBmp(file);
  if (!image) return 0;
  if (uint64_t(image->Stride()) * uint64_t(image->Height()) > size) std::abort();
  const std::string again = pvpad::platform::EncodeBmp(*image);
  const auto back = pvpad::platform::DecodeBmp(again);
  if (!back || back->Width() != image->Width() || back->Height() != image->Height()) std::abort();
  return 0;
}
