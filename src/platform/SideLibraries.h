#pragma once
// Where the driver looks for its side libraries (the pad-communication
// library, the dialog library, the tablet layer): its own folder, then
// "pvpad/" below it, where an install puts them; the dialog library also in
// the host program's folder. Never the current folder: a library planted
// there would run its constructor inside the host.
#include <string>
#include <vector>

namespace pvpad::platform {

inline constexpr const char* kSideLibrarySubfolder = "pvpad/";

// The folders in search order, each with a trailing "/"; none for an empty
// or relative library folder (the host program's still, when asked).
std::vector<std::string> SideLibraryFolders(const std::string& libraryFolder, bool hostFolderToo);
// The first of those folders' fileName that exists; the own folder's path
// when none does, so a failed load names the place it was expected.
std::string SideLibraryPath(const std::string& libraryFolder, const std::string& fileName, bool hostFolderToo = false);

}  // namespace pvpad::platform
