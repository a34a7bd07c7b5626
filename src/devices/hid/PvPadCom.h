#pragma once
// Binding of the pad-communication library (libpvPadCom.so), through which
// every USB HID pad is reached.
#include <memory>
#include <string>

namespace pvpad {
namespace platform {
class DynamicLibrary;
}

class TPvPadCom {
 public:
  // Loads the library at `path`; throws std::runtime_error ("unable to load
  // <path>: <reason>") when it cannot be loaded.
  explicit TPvPadCom(const std::string& path);
  ~TPvPadCom();
  TPvPadCom(const TPvPadCom&) = delete;
  TPvPadCom& operator=(const TPvPadCom&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  std::unique_ptr<platform::DynamicLibrary> FLibrary;
};

}  // namespace pvpad
