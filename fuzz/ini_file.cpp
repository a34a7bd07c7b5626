// INI files come from users: any content must load, and a written file must
// read back what was written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Ini.h"

namespace {
// The scratch file of this fuzzing process, removed when it ends.
struct ScratchFile {
  // tmpfs where there is one: every write is flushed to disk.
  std::string path = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz_ini_") +
                     std::to_string(getpid()) + ".ini";
  ~ScratchFile() { unlink(path.c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  pvpad::platform::MemIniFile ini(path);
  for (const std::string& section : ini.Sections())
    for (const std::string& key : ini.Keys(section)) (void)ini.ReadInteger(section, key, 0);
  // A write replaces the very entry a read finds first.
  if (!pvpad::platform::IniWriteString(path, "Fuzz", "Key", "Value") ||
      pvpad::platform::IniReadString(path, "Fuzz", "Key", "") != "Value")
    std::abort();
  return 0;
}
