#include "platform/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace pvpad::platform {
namespace {

struct Features {
  bool sha = false, aes = false, sse41 = false, mulxAdx = false;
};

Features Detect() {
  Features f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.sse41 = (c >> 19) & 1;          // leaf 1 ECX bit 19
    f.aes = ((c >> 25) & 1) && f.sse41;  // leaf 1 ECX bit 25
  }
  // The AES and SHA paths also use SSE4.1 instructions, so they count only with it.
  if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.sha = ((b >> 29) & 1) && f.sse41;       // leaf 7 EBX bit 29
    f.mulxAdx = ((b >> 8) & 1) && ((b >> 19) & 1);  // leaf 7 EBX bits 8 (BMI2) and 19 (ADX)
  }
#endif
  return f;
}

const Features& Cached() {
  static const Features features = Detect();
  return features;
}

std::atomic<bool> g_portable{false};

}  // namespace

bool CpuHasShaExtensions() { return !g_portable.load() && Cached().sha; }
bool CpuHasAesExtensions() { return !g_portable.load() && Cached().aes; }
bool CpuHasSse41() { return !g_portable.load() && Cached().sse41; }
bool CpuHasMulxAdx() { return !g_portable.load() && Cached().mulxAdx; }
void ForcePortable(bool force) { g_portable.store(force); }

}  // namespace pvpad::platform
