#pragma once
// Where things live. Paths use "/"; the driver's path helpers keep the Windows
// semantics with "/" in place of the backslash.
#include <string>
#include <vector>

namespace pvpad::platform {

// Full path of the shared object that holds `addressInModule` (dladdr); empty when unknown.
std::string ModulePath(const void* addressInModule);
// Path of the host program (/proc/self/exe); empty when unknown.
std::string HostExePath();
// ${XDG_CONFIG_HOME:-~/.config}, no trailing "/"; empty when no home is known.
std::string AppDataFolder();
// The same from the environment alone: XDG_CONFIG_HOME (absolute), else
// $HOME/.config; empty without either, or when HOME is "/". For files a user
// must own (keys): a process without a home of its own stores none.
std::string EnvironmentAppDataFolder();
std::string CurrentFolder();
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Creates the folder and its missing parents; true when it exists afterwards.
// Every folder the library makes is its owner's only (CreatePrivateFolders).
bool CreateFolders(const std::string& path);
// As CreateFolders, each folder it makes mode 0700 whatever the umask;
// folders that exist keep their mode.
bool CreatePrivateFolders(const std::string& path);
// An existing folder this process may create files in.
bool FolderWritable(const std::string& path);
bool DeleteFile(const std::string& path);
// Modification time of a file as local "dd.mm.yyyy hh:nn:ss"; empty when unknown.
std::string FileModifiedText(const std::string& path);
// Command-line arguments of the host process, argv[0] first.
std::vector<std::string> HostArguments();

}  // namespace pvpad::platform
