// The hive file is edited by people and tools: any text must parse without
// harm, and what we write from it must read back to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pvpad::platform::reg::HiveFile hive = pvpad::platform::reg::Parse(text);
  std::string once = pvpad::platform::reg::Serialise(hive);
  std::string twice = pvpad::platform::reg::Serialise(pvpad::platform::reg::Parse(once));
  if (once != twice) std::abort();
  return 0;
}
