#pragma once
// Files that hold secrets, written whole and atomically with mode 0600
// whatever mode an older file had; the lock that serialises a file's writers
// across threads and processes.
#include <cstdint>
#include <string>
#include <string_view>

namespace pvpad::platform {

// An advisory lock on `lockPath` (created 0600 when missing), held for the
// object's life; every holder opens its own descriptor, so threads of one
// process wait for each other as processes do.
class FileLock {
 public:
  // Waits without limit.
  explicit FileLock(const std::string& lockPath);
  // Waits at most `timeoutMs`; not Held() when another holder kept it that long.
  FileLock(const std::string& lockPath, uint32_t timeoutMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  // The wait ended at its limit (a holder that hung, or a slow one).
  bool TimedOut() const { return timedOut_; }

 private:
  bool timedOut_ = false;
  int fd_ = -1;
};

// Writes a temporary file of mode 0600 beside `path`, flushes it and renames
// it over `path`.
bool WritePrivateFileAtomic(const std::string& path, std::string_view data);
// Modification time in seconds since 1970; false when the file is missing.
bool FileDate(const std::string& path, int64_t& seconds);
// The permission bits of a file, or -1.
int FileMode(const std::string& path);

}  // namespace pvpad::platform
