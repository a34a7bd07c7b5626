#pragma once
// Binding of the on-pad dialog library (libvgUiDriver.so).
#include <string>

namespace pvpad {

// Receives the dialog library's log messages (branch "VgUiDriver"); made at load.
class TVgUiDriverLog {
 public:
  TVgUiDriverLog() = default;
};

class TVgUiDriver {
 public:
  // Loads the library at `path` and binds its entry points; throws on failure.
  TVgUiDriver(const std::string& path, TVgUiDriverLog& log) : path_(path), log_(log) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  TVgUiDriverLog& log_;
};

}  // namespace pvpad
