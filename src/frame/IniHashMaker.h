#pragma once
// A line hasher: the bytes fed to it are hashed and, while logging is on,
// appended unchanged to a log file, so a run can be checked by hand.
#include <string>
#include <string_view>

namespace pvpad {

class TIniHashMakerBase {
 public:
  TIniHashMakerBase() = default;
  virtual ~TIniHashMakerBase() = default;
  TIniHashMakerBase(const TIniHashMakerBase&) = delete;
  TIniHashMakerBase& operator=(const TIniHashMakerBase&) = delete;

  // Discards the state and starts a fresh hash.
  virtual void Clear() = 0;
  virtual void AddData(std::string_view data) = 0;
  // The digest of everything added since the last Clear, as upper-case hex.
  virtual std::string GetHash() = 0;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  bool LogEnabled() const { return FLogEnabled; }
  const std::string& LogFile() const { return FLogFile; }
  // Switches logging on and deletes `logFile`, so each run logs exactly the bytes it hashes.
  void EnableLog(const std::string& logFile);

 protected:
  // Appends `data` to the log file when logging is on and the hasher enabled.
  void LogData(std::string_view data) const;

  bool FEnabled = true;
  bool FLogEnabled = false;
  std::string FLogFile;
};

}  // namespace pvpad
