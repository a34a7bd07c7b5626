/*
 * Searches for one file name across an ordered folder list under a single mutex and caches the
 * first hit, so later calls return it without touching the file system. A miss is not cached, so
 * each call repeats the search and logs every candidate tried.
 */
#include "base/FileFinder.h"

#include "base/FileLog.h"
#include "base/Helpers.h"
#include "platform/Paths.h"

namespace pvpad {

TFileFinder::TFileFinder(std::string fileName) : FFileName(std::move(fileName)) {}

void TFileFinder::FolderAddFront(const std::string& folder) {
  std::scoped_lock lock(FLock);
  FFolderList.insert(FFolderList.begin(), folder);
}

void TFileFinder::FolderAddBack(const std::string& folder) {
  std::scoped_lock lock(FLock);
  FFolderList.push_back(folder);
}

std::vector<std::string> TFileFinder::FolderList() const {
  std::scoped_lock lock(FLock);
  return FFolderList;
}

std::string TFileFinder::GetFilePath() {
  std::scoped_lock lock(FLock);
  // A cached hit is returned as is, without checking again that the file still exists.
  if (!FFileSearchResult.empty()) return FFileSearchResult;
  TFileLogBase& log = GetFileLog();
  log.AddLine("TFileFinder.GetFilePath: looking for " + FFileName);
  log.AddLine("TFileFinder.GetFilePath: current folder is " + platform::CurrentFolder());
  // Folders are tried in list order, so a folder added with FolderAddFront wins over every folder
  // added before it.
  for (const std::string& folder : FFolderList) {
    const std::string candidate = AddTrailingBackslash(folder) + FFileName;
    if (platform::FileExists(candidate)) {
      log.AddLine("TFileFinder.GetFilePath: found file " + candidate);
      FFileSearchResult = candidate;
      return candidate;
    }
    log.AddLine("TFileFinder.GetFilePath: missing file " + candidate);
  }
  return {};
}

std::string TFileFinder::GetFolder() {
  // GetFilePath takes the lock itself, so this method takes none.
  const std::string path = GetFilePath();
  if (path.empty()) return {};
  return AddTrailingBackslash(FolderOfPath(path));
}

}  // namespace pvpad
