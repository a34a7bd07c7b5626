// Why a port's device did not open, as the driver's probe and the host
// program both read it: a pseudo-terminal free, held by another open's
// flock, closed to this user, and paths that are no port at all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "TestEnvironment.h"
#include "platform/PortMapping.h"

namespace pvpad::platform {
namespace {

// A pseudo-terminal whose master this test holds; the slave is the port.
class TPty {
 public:
  TPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~TPty() {
    if (master_ >= 0) close(master_);
  }
  TPty(const TPty&) = delete;
  TPty& operator=(const TPty&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

TEST(PortOpenError, FreeHeldClosedAndNoPort) {
  TPty pty;
  ASSERT_FALSE(pty.Path().empty());
  EXPECT_EQ(PortOpenError(pty.Path()).Fault, TPortFault::None);
  EXPECT_TRUE(CanOpenPortPath(pty.Path()));
  EXPECT_EQ(PortOpenError(pty.Path()).Text(), "");

  {
    const int holder = open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const TPortOpenError held = PortOpenError(pty.Path());
    EXPECT_EQ(held.Fault, TPortFault::InUse);
    EXPECT_EQ(held.Text(), "in use by another program");
    EXPECT_FALSE(CanOpenPortPath(pty.Path()));
    close(holder);
  }
  EXPECT_EQ(PortOpenError(pty.Path()).Fault, TPortFault::None) << "the holder's close frees the port";

  const std::string file = test::MakeTempFolder("ports") + "/not-a-device";
  std::ofstream(file) << "x";
  for (const std::string& path : {file, std::string("/dev/pvpad-no-such-port")}) {
    const TPortOpenError e = PortOpenError(path);
    EXPECT_EQ(e.Fault, TPortFault::Missing) << path;
    EXPECT_EQ(e.Text(), "the port does not exist") << path;
  }
}

// Root opens a node of any mode: the unprivileged re-run checks this one.
TEST(PortOpenError, ANodeClosedToTheUserNamesItsGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a node of any mode";
  TPty pty;
  ASSERT_FALSE(pty.Path().empty());
  ASSERT_EQ(chmod(pty.Path().c_str(), 0), 0);
  struct stat st {};
  ASSERT_EQ(stat(pty.Path().c_str(), &st), 0);
  const group* g = getgrgid(st.st_gid);
  const TPortOpenError e = PortOpenError(pty.Path());
  EXPECT_EQ(e.Fault, TPortFault::NoPermission);
  EXPECT_EQ(e.Errno, EACCES);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(e.Text(), std::string("no permission (group ") + g->gr_name + ")");
}

}  // namespace
}  // namespace pvpad::platform
