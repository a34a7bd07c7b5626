/*
 * Builds the folders searched for side libraries and picks the first one holding a file.
 * SideLibraryFolders gives the library's own absolute folder, its side-library subfolder and, when
 * asked, the host program's folder; SideLibraryPath tries them in that order with FileExists.
 */
#include "platform/SideLibraries.h"

#include "platform/Paths.h"

namespace pvpad::platform {

std::vector<std::string> SideLibraryFolders(const std::string& libraryFolder, bool hostFolderToo) {
  std::vector<std::string> folders;
  // A relative folder (an unknown module path reads "./") would be the current one.
  if (!libraryFolder.empty() && libraryFolder[0] == '/') {
    // Example: "/opt/x" becomes "/opt/x/" and then "/opt/x/pvpad/".
    const std::string own = libraryFolder.back() == '/' ? libraryFolder : libraryFolder + "/";
    folders.push_back(own);
    folders.push_back(own + kSideLibrarySubfolder);
  }
  if (hostFolderToo) {
    const std::string host = HostExePath();
    const auto slash = host.rfind('/');
    if (slash != std::string::npos) folders.push_back(host.substr(0, slash + 1));
  }
  return folders;
}

std::string SideLibraryPath(const std::string& libraryFolder, const std::string& fileName, bool hostFolderToo) {
  const std::vector<std::string> folders = SideLibraryFolders(libraryFolder, hostFolderToo);
  for (const std::string& folder : folders)
    if (FileExists(folder + fileName)) return folder + fileName;
  // With no folder at all, only the bare file name comes back.
  return folders.empty() ? fileName : folders.front() + fileName;
}

}  // namespace pvpad::platform
