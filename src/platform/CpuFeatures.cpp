// Processor features through cpuid; ForcePortable lets tests take the portable paths.
#include "platform/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace pvpad::platform {
namespace {

std::atomic<bool> g_forcePortable{false};

struct Features {
  bool sha = false;
  bool aes = false;
  bool sse41 = false;
};

Features Query() {
  Features f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.sse41 = (c & bit_SSE4_1) != 0;
    f.aes = (c & bit_AES) != 0 && f.sse41;
  }
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    f.sha = (b & bit_SHA) != 0 && f.sse41;
  }
#endif
  return f;
}

const Features& Cpu() {
  static const Features features = Query();
  return features;
}

}  // namespace

bool CpuHasShaExtensions() { return !g_forcePortable.load() && Cpu().sha; }
bool CpuHasAesExtensions() { return !g_forcePortable.load() && Cpu().aes; }
bool CpuHasSse41() { return !g_forcePortable.load() && Cpu().sse41; }
void ForcePortable(bool force) { g_forcePortable.store(force); }

}  // namespace pvpad::platform
