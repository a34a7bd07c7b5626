#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "TestEnvironment.h"
#include "platform/DynamicLibrary.h"

namespace pvpad::platform {
namespace {

// Sets or clears an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Paths, AppDataFolderFollowsXdgThenHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/some/config/");
    EXPECT_EQ(AppDataFolder(), "/some/config");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(AppDataFolder(), "/home/someone/.config");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");  // invalid by the XDG rules
    ScopedEnv home("HOME", "/h");
    EXPECT_EQ(AppDataFolder(), "/h/.config");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    std::string folder = AppDataFolder();  // from the password database, when the user has a home
    if (!folder.empty()) {
      EXPECT_EQ(folder.front(), '/');
      EXPECT_NE(folder.find("/.config"), std::string::npos);
    }
  }
}

TEST(Paths, ModuleAndHostPaths) {
  std::string exe = HostExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_NE(exe.find("unit_platform"), std::string::npos);
  // Code linked into the program belongs to the program.
  EXPECT_EQ(ModulePath(reinterpret_cast<const void*>(&HostExePath)), exe);
  // Taken from libc itself: a sanitizer may put its own strlen in front.
  auto libcHandle = DynamicLibrary::Open("libc.so.6");
  ASSERT_TRUE(libcHandle);
  std::string libc = ModulePath(libcHandle->Symbol("gnu_get_libc_version"));
  EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
  EXPECT_EQ(ModulePath(nullptr), "");
  std::vector<std::string> args = HostArguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("unit_platform"), std::string::npos);
}

TEST(Paths, FoldersAndFiles) {
  std::string root = test::MakeTempFolder("paths");
  std::string deep = root + "/a/b/c";
  EXPECT_FALSE(FolderExists(deep));
  EXPECT_TRUE(CreateFolders(deep));
  EXPECT_TRUE(FolderExists(deep));
  EXPECT_TRUE(CreateFolders(deep + "/"));  // already there
  EXPECT_FALSE(FileExists(deep));
  std::string file = deep + "/f.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FolderExists(file));
  EXPECT_FALSE(CreateFolders(file + "/sub"));  // a file is in the way
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(CreateFolders(""));
  EXPECT_FALSE(CurrentFolder().empty());
}

// The folders hold key files: even under umask 0 other users get no way in,
// and a folder that was there keeps its mode.
TEST(Paths, CreatedFoldersAreTheOwnersOnly) {
  const std::string root = test::MakeTempFolder("paths-mode");
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  const mode_t previous = umask(0);
  const bool made = CreateFolders(root + "/a/b/c");
  umask(previous);
  ASSERT_TRUE(made);
  struct stat st {};
  for (const char* sub : {"/a", "/a/b", "/a/b/c"}) {
    ASSERT_EQ(stat((root + sub).c_str(), &st), 0) << sub;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << sub;
  }
  ASSERT_EQ(stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(FolderWritable(root + "/a/b/c"));
  EXPECT_FALSE(FolderWritable(root + "/none"));
}

TEST(Paths, FileModifiedTextIsLocalTime) {
  ScopedEnv tz("TZ", "UTC");
  tzset();
  std::string file = test::MakeTempFolder("mtime") + "/f";
  std::ofstream(file) << "x";
  utimbuf times{};
  times.actime = times.modtime = 1362492429;  // 2013-03-05 14:07:09 UTC
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  EXPECT_EQ(FileModifiedText(file), "05.03.2013 14:07:09");
  EXPECT_EQ(FileModifiedText(file + ".missing"), "");
  {
    ScopedEnv berlin("TZ", "CET-1");
    tzset();
    EXPECT_EQ(FileModifiedText(file), "05.03.2013 15:07:09");
  }
  tzset();
}

}  // namespace
}  // namespace pvpad::platform
