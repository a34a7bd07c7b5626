#pragma once
// Whole-file reads and atomic whole-file writes, shared by the INI and
// registry code.
#include <string>
#include <string_view>

namespace pvpad::platform {

// False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);
// Writes a temporary file beside `path`, flushes it and renames it over
// `path`, so readers see the old or the new content, never a mix. An existing
// file keeps its permission bits; a new one gets `newFileMode` (less umask).
bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned newFileMode = 0644);

}  // namespace pvpad::platform
