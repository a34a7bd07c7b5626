#pragma once
// Whole-file reads and atomic whole-file writes, shared by the INI and
// registry code.
#include <string>
#include <string_view>

namespace pvpad::platform {

// False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);
// Reads a file whose content comes from outside: only a regular file, and only
// when its size is at most `maxBytes` (checked before anything is read, so a
// FIFO, a device or a huge file is refused at once). On False `reason` says
// why, for the caller's log line ("cannot be opened", "is not a regular file",
// "is larger than N bytes", "cannot be read").
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data, std::string* reason = nullptr);
// Writes a temporary file beside `path`, flushes it and renames it over
// `path`, so readers see the old or the new content, never a mix. An existing
// file keeps its permission bits ANDed with `existingModeMask` (a key file
// never stays readable by others); a new one gets `newFileMode` (less umask).
// A symlink at `path` is replaced by the file; its target stays as it was.
bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned newFileMode = 0644,
                     unsigned existingModeMask = 07777);

}  // namespace pvpad::platform
