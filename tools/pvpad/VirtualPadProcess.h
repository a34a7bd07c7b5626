#pragma once
// pvpad-virtual-serial run as a child process: a virtual serial pad on a COM
// number nothing maps yet, ended when this object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace pvpad::tool {

class VirtualPadProcess {
 public:
  // `program` is the path of pvpad-virtual-serial; `extraArgs` follow "--com auto".
  VirtualPadProcess(const std::string& program, const std::vector<std::string>& extraArgs);
  // Asks the pad to stop (SIGTERM) and waits for it.
  ~VirtualPadProcess();
  VirtualPadProcess(const VirtualPadProcess&) = delete;
  VirtualPadProcess& operator=(const VirtualPadProcess&) = delete;

  // The COM number the pad took, 0 when it did not start (see Error()).
  int ComNumber() const { return com_; }
  const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;  // the child's standard output
  int com_ = 0;
  std::string error_;
};

}  // namespace pvpad::tool
