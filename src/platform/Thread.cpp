#include "platform/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pvpad::platform {

uint32_t CurrentThreadId() { return uint32_t(syscall(SYS_gettid)); }

void SetCurrentThreadName(std::string_view name) {
  // The kernel holds 15 characters and the terminator.
  std::string shortName(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortName.c_str());
}

bool LowerCurrentThreadPriority(int steps) {
  // On Linux a thread id names one thread for the nice value, not its process.
  const auto tid = id_t(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return false;
  const int wanted = current + (steps > 0 ? steps : 0);
  return setpriority(PRIO_PROCESS, tid, wanted > 19 ? 19 : wanted) == 0;
}

}  // namespace pvpad::platform
