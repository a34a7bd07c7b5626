/*
 * Keeps an flock-based lock held for as long as a FileLock object lives, with one constructor that
 * waits without limit and one that polls until a time limit, and writes private data atomically.
 * The lock is held exactly while fd_ stays open, and the destructor's close releases it. The write
 * builds a temporary file beside the target and renames it over the target, so a reader sees
 * either the old file or the whole new one.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pvpad::platform {

FileLock::FileLock(const std::string& lockPath) {
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // Only a signal makes flock try again; any other error closes the descriptor, so Held() is
  // false.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::FileLock(const std::string& lockPath, uint32_t timeoutMs) {
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // flock has no time-out: try without blocking, a few milliseconds apart.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // EWOULDBLOCK means another holder has the lock. Any error other than that or EINTR stops at
    // once and leaves timedOut_ false.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative. For example, from 1.9 s to 2.1 s gives 1000 +
    // (-800) = 200 ms.
    const int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= int64_t{timeoutMs}) {
      timedOut_ = true;
      break;
    }
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // Reached only when the lock was not taken, so Held() reports false.
  close(fd_);
  fd_ = -1;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

bool WritePrivateFileAtomic(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  std::string tmp = path + ".tmp-XXXXXX";
  // mkostemp replaces the six X's in tmp in place, so tmp then names the created file for the
  // rename and the unlink.
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    // n == 0 or any error other than EINTR fails the write.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data reach the disk before the rename makes the name point at them. close runs even after
  // a failure.
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file goes, and `path` keeps its earlier contents.
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool FileDate(const std::string& path, int64_t& seconds) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  seconds = static_cast<int64_t>(st.st_mtime);
  return true;
}

int FileMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type; a plain
  // 0644 file gives 0644.
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace pvpad::platform
