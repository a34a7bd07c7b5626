// The virtual HID pads file of the pad-communication library: any text is
// either refused with the library's error or gives pads with sane fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Errors.h"
#include "FirstGeneration.h"
#include "VirtualConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const padcom::TVirtualPadConfig& pad : padcom::ParseVirtualPads(text)) {
      if (pad.ProductNames.empty() || pad.ProductNames.size() > 8) std::abort();
      if (pad.VendorId > 0xFFFF || pad.ProductId > 0xFFFF || pad.Release > 0xFFFF) std::abort();
      if (!padcom::TFirstGeneration::KeySizeFits(pad.AesKey.size())) std::abort();
    }
  } catch (const padcom::TPcError&) {
  }
  return 0;
}
