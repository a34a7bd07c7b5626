#include "platform/X11Connections.h"

#include "platform/toolkit/X11.h"
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/UiLog.h"

namespace pvpad::platform::x11 {
namespace {

struct Connection {
  ::Display* display = nullptr;
  std::atomic<bool> lost{false};
};

// `install` orders the opens and closes that change the process-wide handler
// and is held across those Xlib calls; `mutex` (inside it) guards the list and
// is held for no Xlib call, since the I/O handler takes it.
struct Registry {
  std::mutex install;
  std::mutex mutex;
  std::vector<std::unique_ptr<Connection>> open;  // under mutex
  XIOErrorHandler replaced = nullptr;             // under mutex
};

// Never destroyed: Xlib may call our handlers during the process's exit,
// after the library's statics are gone.
Registry& TheRegistry() {
  static Registry* const registry = [] {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    return ::new (storage) Registry();
  }();
  return *registry;
}

// Runs inside Xlib on the thread whose request failed: marks, nothing more.
void OnConnectionExit(::Display*, void* connection) {
  static_cast<Connection*>(connection)->lost.store(true);
}

bool InLoadedObject(XIOErrorHandler handler) {
  Dl_info info;
  return handler && dladdr(reinterpret_cast<void*>(handler), &info) != 0;
}

int OnIoError(::Display* display) {
  XIOErrorHandler next = nullptr;
  bool ours = false, first = false;
  {
    Registry& r = TheRegistry();
    std::scoped_lock lock(r.mutex);
    for (const auto& c : r.open) {
      if (c->display != display) continue;
      ours = true;
      first = !c->lost.exchange(true);
    }
    if (!ours) next = r.replaced;
  }
  if (ours) {
    if (first) LogWindowLine("X11: the connection to the X server is lost.");
    return 0;  // the exit handler, ours as well, only marks it
  }
  // A connection of the host's: its own handler decides, unless the object it
  // lay in has been unloaded since.
  if (InLoadedObject(next)) return next(display);
  return 0;
}

}  // namespace

_XDisplay* OpenConnection(const char* name) {
  ::Display* display = XOpenDisplay(name);
  if (!display) return nullptr;
  auto connection = std::make_unique<Connection>();
  connection->display = display;
  XSetIOErrorExitHandler(display, OnConnectionExit, connection.get());
  Registry& r = TheRegistry();
  std::scoped_lock order(r.install);
  bool first = false;
  {
    std::scoped_lock lock(r.mutex);
    first = r.open.empty();
    r.open.push_back(std::move(connection));
  }
  if (first) {
    const XIOErrorHandler replaced = XSetIOErrorHandler(OnIoError);
    std::scoped_lock lock(r.mutex);
    r.replaced = replaced;
  }
  return display;
}

void CloseConnection(_XDisplay* display, void (*close)(_XDisplay*)) {
  if (!display) return;
  if (close) {
    close(display);
  } else {
    XCloseDisplay(display);
  }
  Registry& r = TheRegistry();
  std::scoped_lock order(r.install);
  std::unique_ptr<Connection> gone;
  XIOErrorHandler replaced = nullptr;
  {
    std::scoped_lock lock(r.mutex);
    auto it = std::find_if(r.open.begin(), r.open.end(), [&](const auto& c) { return c->display == display; });
    if (it == r.open.end()) return;
    gone = std::move(*it);
    r.open.erase(it);
    if (!r.open.empty()) return;
    replaced = r.replaced;
  }
  // Ours goes unless a later handler replaced it; that one stays.
  const XIOErrorHandler current = XSetIOErrorHandler(replaced);
  if (current != OnIoError) XSetIOErrorHandler(current);
}

bool Lost(_XDisplay* display) {
  if (!display) return false;
  Registry& r = TheRegistry();
  std::scoped_lock lock(r.mutex);
  for (const auto& c : r.open)
    if (c->display == display) return c->lost.load();
  return false;
}

}  // namespace pvpad::platform::x11
