#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace pvpad::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* error) {
  // An empty name would hand out the program itself.
  if (path.empty()) {
    if (error) *error = "empty library path";
    return nullptr;
  }
  dlerror();  // clear a stale text
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* text = dlerror();
      *error = text ? text : "cannot load " + path;
    }
    return nullptr;
  }
  if (error) error->clear();
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, path));
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ && !keepLoaded_) dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

bool PinLoadedLibrary(const std::string& path) {
  if (path.empty()) return false;
  // The handle is never closed: it is the pin.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace pvpad::platform
