/*
 * Gives the library's version from the PVPAD_VERSION_* macros, both as four numbers and as dotted
 * text.
 */
#include "platform/Version.h"

#include "pvpad_version.h"

namespace pvpad::platform {

VersionInfo LibraryVersion() {
  return {PVPAD_VERSION_MAJOR, PVPAD_VERSION_MINOR, PVPAD_VERSION_PATCH, PVPAD_VERSION_TWEAK};
}

std::string LibraryVersionText() {
  VersionInfo v = LibraryVersion();
  // The fields are joined in the order major, minor, release, build; for example 1.2.3.4.
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) + "." +
         std::to_string(v.build);
}

}  // namespace pvpad::platform
