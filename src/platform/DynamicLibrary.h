#pragma once
// The one loader of shared libraries (dlopen with RTLD_LOCAL, dlsym), shared by
// the pad-maker library bindings and the OpenSSL binding.
#include <memory>
#include <string>

namespace pvpad::platform {

class DynamicLibrary {
 public:
  // nullptr on failure, with the loader's text in `error`.
  static std::unique_ptr<DynamicLibrary> Open(const std::string& path, std::string* error = nullptr);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  // nullptr when the library lacks the symbol.
  void* Symbol(const char* name) const;
  const std::string& Path() const { return path_; }
  // The library stays mapped after this object goes (a library whose threads
  // or handlers may still run must not be unmapped).
  void KeepLoaded() { keepLoaded_ = true; }

 private:
  DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
  bool keepLoaded_ = false;
};

// Keeps the loaded library `path` mapped until the process ends, so that a
// thread still running its code survives its last dlclose. Only works before
// that dlclose has begun: once a library's destructors run, the loader unmaps
// it whatever they do. False when `path` is not loaded.
bool PinLoadedLibrary(const std::string& path);

}  // namespace pvpad::platform
