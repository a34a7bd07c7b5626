/*
 * Fills buffers with random bytes, either from a source installed through InstallRandomSource or
 * from the kernel's getrandom, with /dev/urandom when that call is absent. A buffer that cannot be
 * filled completely ends in an exception, never in a partial result.
 */
#include "platform/Random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace pvpad::platform {
namespace {

// Release on store and acquire on load, so a source installed on one thread is fully built before
// another thread calls Fill through it.
std::atomic<RandomSource*> g_source{nullptr};

// /dev/urandom, for kernels without getrandom.
bool FillFromDevice(uint8_t* out, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t n = read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error stops reading, and the remaining size makes the function return
    // false.
    if (n <= 0) break;
    out += n;
    size -= size_t(n);
  }
  close(fd);
  return size == 0;
}

void SystemRandom(uint8_t* out, size_t size) {
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The device fills only what getrandom left, starting at the current `out`.
      if (errno == ENOSYS && FillFromDevice(out, size)) return;
      // Never hand out bytes that are not random.
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += n;
    size -= size_t(n);
  }
}

}  // namespace

void RandomBytes(uint8_t* out, size_t size) {
  // A null or empty buffer returns without touching either source.
  if (!out || size == 0) return;
  RandomSource* source = g_source.load(std::memory_order_acquire);
  if (source) source->Fill(out, size);
  else SystemRandom(out, size);
}

void InstallRandomSource(RandomSource* source) { g_source.store(source, std::memory_order_release); }

}  // namespace pvpad::platform
