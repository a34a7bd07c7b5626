// Random bytes from getrandom, or from a source a test installed.
#include "platform/Random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace pvpad::platform {
namespace {
std::atomic<RandomSource*> g_source{nullptr};
}  // namespace

void RandomBytes(uint8_t* out, size_t size) {
  if (RandomSource* source = g_source.load()) {
    source->Fill(out, size);
    return;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no secure randomness: never fall back to weak bytes
    }
    done += static_cast<size_t>(got);
  }
}

void InstallRandomSource(RandomSource* source) { g_source.store(source); }

}  // namespace pvpad::platform
