#include "platform/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace pvpad::platform {

uint32_t CurrentThreadId() { return uint32_t(syscall(SYS_gettid)); }

void SetCurrentThreadName(std::string_view name) {
  // The kernel holds 15 characters and the terminator.
  std::string shortName(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace pvpad::platform
