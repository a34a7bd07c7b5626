#pragma once
// The logger that writes files: a default branch and named branches, each a
// file given by the INI beside the library. Every line opens, appends to and
// closes its file, so other programs may read, move or delete a log at any time.
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FileLog.h"

namespace pvpad {

// Where a logger looks for its settings and what its start-up header names.
struct TFileLogPaths {
  std::string iniFileName;  // empty: no settings, the log stays off
  std::string libraryPath;  // "Tracing started for ..."
  std::string hostPath;     // host program; "Host process: ..." when it differs from the library

  // The INI of a module: its file name up to ".so" (or its last extension) plus "_log.ini".
  static std::string IniFileFor(const std::string& modulePath);
  // Paths of the module holding `addressInModule` and of this process.
  static TFileLogPaths ForModule(const void* addressInModule);
};

class TFileLogCore : public TFileLogBase {
 public:
  // startupAction: read the settings and write the start-up header.
  TFileLogCore(bool startupAction, TFileLogPaths paths);
  ~TFileLogCore() override;
  TFileLogCore(const TFileLogCore&) = delete;
  TFileLogCore& operator=(const TFileLogCore&) = delete;

  using TFileLogBase::AddLine;
  using TFileLogBase::PackBWImage;
  using TFileLogBase::PrintLastError;
  void AddLine(std::string_view branch, std::u16string_view text, bool writePrefix) override;
  void PackBWImage(std::u16string_view text, const TBitmap& image) override;
  void PrintLastError(std::u16string_view msg, int errorCode) override;
  void SaveDataToFile(const std::string& fileName, const void* data, uint32_t size) override;
  void SaveStringToFile(const std::string& fileName, std::string_view content) override;
  void SaveBitmapToFile(const std::string& fileName, const TBitmap& image) override;

  const std::string& IniFileName() const { return IniFileNameValue; }
  bool ProfilerEnabled() const { return FProfilerEnabled; }
  bool ClearOnStartupSet() const { return ClearOnStartup; }
  // File of a branch ("" or "Common" is the default branch); empty when it writes nothing.
  std::string BranchFileName(std::string_view branch) const;

 protected:
  // Reads the INI when it exists (true); otherwise changes nothing (false).
  bool ReadSettings();

 private:
  void Startup();
  void WriteHeader(const std::string& branch);

  // Branch name to file name, in INI order, the default branch first as "Common".
  std::vector<std::pair<std::string, std::string>> LogFileNames;
  bool FProfilerEnabled = false;
  std::string IniFileNameValue;
  bool ClearOnStartup = false;
  std::mutex CS;
  TFileLogPaths Paths;
};

// The process's registered logger (what GetFileLog hands out), or nullptr.
TFileLogBase* RegisteredFileLog();
// Used by the loggers' registration only.
void SetRegisteredFileLog(TFileLogBase* log);

}  // namespace pvpad
