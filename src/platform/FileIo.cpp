/*
 * Reads and writes whole files through POSIX descriptors owned by Fd, which closes them on every
 * return path. ReadRegularFile checks type and size on the open descriptor before reading.
 * WriteFileAtomic writes a temporary sibling, sets its mode from the existing file or the umask,
 * syncs it, renames it into place and unlinks the temporary on any failure.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pvpad::platform {
namespace {

// Owns one descriptor; a negative value means none, so the destructor closes only one still held.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up the descriptor before closing it so the destructor never closes it twice; the result
  // lets a writer fail on a failed close.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure so the loop cannot spin without progress.
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// Read without changing it: umask() would briefly change it for every thread.
mode_t ProcessUmask() {
  std::string status;
  if (ReadWholeFile("/proc/self/status", status)) {
    size_t pos = status.find("\nUmask:");
    // The offset 8 skips the seven characters of "\nUmask:" and one separator; the digits are
    // parsed as octal, so 0022 yields 022.
    if (pos != std::string::npos) return mode_t(std::strtoul(status.c_str() + pos + 8, nullptr, 8)) & 0777;
  }
  return 022;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buffer, size_t(n));
  }
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data, std::string* reason) {
  data.clear();
  auto refuse = [&](std::string why) {
    data.clear();
    if (reason) *reason = std::move(why);
    return false;
  };
  // O_NONBLOCK: opening a FIFO without a writer must not wait.
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return refuse("cannot be opened");
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return refuse("cannot be read");
  if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
  if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) {
    return refuse("is larger than " + std::to_string(maxBytes) + " bytes");
  }
  data.resize(size_t(st.st_size));
  size_t got = 0;
  // The file may shrink or grow meanwhile: read what fits, then one byte more
  // to see that nothing follows beyond the limit.
  for (;;) {
    char extra = 0;
    // Past the stated size, reads take one byte at a time into extra: with maxBytes 10 and a file
    // stated at 4 bytes that grows to 12, bytes 5 to 10 are appended and the eleventh is refused.
    char* dest = got < data.size() ? data.data() + got : &extra;
    const size_t want = got < data.size() ? data.size() - got : 1;
    ssize_t n = read(fd.get(), dest, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse("cannot be read");
    if (n == 0) break;
    if (got >= data.size()) {
      if (data.size() >= maxBytes) return refuse("is larger than " + std::to_string(maxBytes) + " bytes");
      data.push_back(extra);
      ++got;
      continue;
    }
    got += size_t(n);
  }
  data.resize(got);
  if (reason) reason->clear();
  return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned newFileMode,
                     unsigned existingModeMask) {
  if (path.empty()) return false;
  struct stat st {};
  bool exists = stat(path.c_str(), &st) == 0;
  std::string tmp = path + ".tmp-XXXXXX";
  Fd fd(mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  mode_t mode;
  if (exists) {
    // stat follows a symlink, so the mode comes from its target; a file at 0644 with the mask 0600
    // becomes 0600.
    mode = st.st_mode & 07777 & mode_t(existingModeMask);
  } else {
    // For example 0644 with umask 027 gives 0640.
    mode = mode_t(newFileMode) & ~ProcessUmask();
  }
  bool ok = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), data) && fsync(fd.get()) == 0;
  // Close always runs, and its failure fails the write before the rename can publish the file.
  ok = fd.Close() && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace pvpad::platform
