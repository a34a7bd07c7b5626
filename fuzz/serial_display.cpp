// The virtual serial pad's display decoder on any bytes a host may write: it
// never writes outside its picture, and its PBM reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "serial/SerialDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pvpad::virt::SerialDisplay d(320, 240);
  const size_t half = size / 2;
  d.Feed(data, half);
  d.Feed(data + half, size - half);
  d.EndOfStream();
  pvpad::virt::SerialDisplay copy(320, 240);
  if (!copy.FromPbm(d.ToPbm()) || copy.PixelBytes() != d.PixelBytes()) std::abort();
  return 0;
}
