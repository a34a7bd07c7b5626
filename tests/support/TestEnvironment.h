#pragma once
#include <string>

namespace pvpad::test {

// A fresh temporary folder for the process: PVPAD_REGISTRY_DIR and
// XDG_CONFIG_HOME point into it; removed again at the end.
class ProcessSandbox {
 public:
  ProcessSandbox();
  ~ProcessSandbox();
  ProcessSandbox(const ProcessSandbox&) = delete;
  ProcessSandbox& operator=(const ProcessSandbox&) = delete;
  static const std::string& Root();

 private:
  std::string root_;
};

// A new empty folder below the sandbox.
std::string MakeTempFolder(const std::string& hint);

}  // namespace pvpad::test
