#pragma once
// Looks for one file in an ordered list of folders and remembers where it was
// found. Safe to share between threads.
#include <mutex>
#include <string>
#include <vector>

namespace pvpad {

class TFileFinder {
 public:
  explicit TFileFinder(std::string fileName);
  TFileFinder(const TFileFinder&) = delete;
  TFileFinder& operator=(const TFileFinder&) = delete;

  // An empty folder means the current folder.
  void FolderAddFront(const std::string& folder);
  void FolderAddBack(const std::string& folder);
  // The full path of the first folder's file that exists; once found it is
  // returned without checking again. "" when none exists (searched again next call).
  std::string GetFilePath();
  bool FileAvailable() { return !GetFilePath().empty(); }
  // The found file's folder with trailing "/"; "" when not found.
  std::string GetFolder();
  const std::string& FileName() const { return FFileName; }
  std::vector<std::string> FolderList() const;

 private:
  mutable std::mutex FLock;
  std::string FFileName;
  std::vector<std::string> FFolderList;
  std::string FFileSearchResult;
};

}  // namespace pvpad
