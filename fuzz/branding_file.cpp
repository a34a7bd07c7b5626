// The branding file reader on arbitrary input: bounded reads, and what it
// keeps saves and loads again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/display/BrandingFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pvpad::TBrandingFile file;
  const bool complete = file.LoadFrom(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)complete;
  const std::string saved = file.SaveToString();
  pvpad::TBrandingFile again;
  if (!again.LoadFrom(saved) || again.SaveToString() != saved) std::abort();
  return 0;
}
