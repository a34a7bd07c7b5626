#pragma once
// Process-wide state of a shared library that is destroyed only by the
// library's own destructor function (at dlclose, or after every exit handler at
// exit), never by an exit handler. The two pad-maker libraries keep their state
// in one: at exit() their static objects would otherwise be destroyed before
// the driver's shut-down (they were loaded later, and exit handlers run in
// reverse order), which still deinitialises them and removes its handlers.
#include <new>
#include <utility>

namespace pvpad::sidelib {

template <class T>
class ProcessLifetime {
 public:
  template <class... Args>
  explicit ProcessLifetime(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    alive_ = true;
  }
  ProcessLifetime(const ProcessLifetime&) = delete;
  ProcessLifetime& operator=(const ProcessLifetime&) = delete;
  T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  // Called from the library's destructor function only.
  void Destroy() {
    if (!alive_) return;
    alive_ = false;
    Get().~T();
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
  bool alive_ = false;
};

}  // namespace pvpad::sidelib
