#pragma once
// An Xvfb of the test program's own on a free display (-displayfd), without
// TCP; ended with the object. The window-test program starts one for all its tests.
#include <sys/types.h>

#include <string>

namespace pvpad::test {

// A display number no server uses now (none has its socket or lock file),
// far above those the servers' own search for a free display hands out, so
// that once its server has ended no other test's server takes it.
int FreeDisplayNumber();

class XvfbServer {
 public:
  XvfbServer();  // throws std::runtime_error when the server does not come up
  // On display :number (a number no other server uses).
  explicit XvfbServer(int number);
  ~XvfbServer();
  // Ends the server (its clients lose their connections) and waits for it.
  void Kill();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  const std::string& Display() const { return display_; }  // ":N"

 private:
  void Start(const char* display);
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pvpad::test
