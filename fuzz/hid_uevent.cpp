// The hidraw uevent reader on arbitrary text: ids within 16 bits, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/HidRaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pvpad::platform::THidUevent u;
  const bool ok = pvpad::platform::ParseHidUevent(std::string_view(reinterpret_cast<const char*>(data), size), u);
  if (ok && (u.Bus > 0xFFFF || u.Vid > 0xFFFF || u.Pid > 0xFFFF)) std::abort();
  if (!ok && (u.Vid != 0 || u.Pid != 0)) std::abort();
  return 0;
}
