/*
 * Builds log line bytes and writes them to files with POSIX calls. Each file operation opens the
 * path, writes every byte, and closes the descriptor through FileHandle on every exit path. The
 * prefix is formatted in ASCII and widened, and the text is turned into UTF-16LE bytes by hand.
 */
#include "base/LogFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pvpad {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Closes the descriptor on every path out.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// write may store only part of the buffer; the loop continues from where it stopped and retries a
// call interrupted by a signal.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(written));
  }
  return true;
}

bool OpenAndWrite(const std::string& path, int flags, std::string_view bytes) {
  if (path.empty()) return false;
  // New files get mode 0644; O_CLOEXEC keeps the descriptor from leaking into child processes.
  FileHandle file(::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (file.Get() < 0) return false;
  return WriteAll(file.Get(), bytes);
}

}  // namespace

std::u16string FormatLogPrefix(const platform::LocalTime& t, uint32_t threadId) {
  const char* month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
  char text[80];
  const int n = std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d.%03d (%08X): ", t.day, month,
                              t.year, t.hour, t.minute, t.second, t.millisecond, unsigned(threadId));
  std::u16string prefix;
  // snprintf returns the length it wanted, which can exceed the buffer, so the loop is also capped
  // at the bytes actually written; each ASCII byte widens to one code unit.
  for (int i = 0; i < n && i < int(sizeof text) - 1; ++i) prefix += char16_t(static_cast<unsigned char>(text[i]));
  return prefix;
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  // Two bytes per code unit, low byte first: u'A' (0x0041) becomes 0x41 0x00.
  bytes.resize(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = char(text[i] & 0xFF);
    bytes[2 * i + 1] = char(text[i] >> 8);
  }
  return bytes;
}

// O_APPEND: lines of several processes sharing a file land whole, one after the other.
bool AppendToLogFile(const std::string& path, std::string_view bytes) { return OpenAndWrite(path, O_APPEND, bytes); }

// With no bytes the write loop never runs, so success depends only on opening with O_TRUNC.
bool TruncateLogFile(const std::string& path) { return OpenAndWrite(path, O_TRUNC, {}); }

bool WriteWholeLogFile(const std::string& path, std::string_view bytes) { return OpenAndWrite(path, O_TRUNC, bytes); }

}  // namespace pvpad
