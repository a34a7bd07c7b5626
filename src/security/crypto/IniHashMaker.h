#pragma once
// A line hasher: the bytes fed to it are hashed and, while logging is on,
// appended unchanged to a log file, so a run can be checked by hand.
#include <memory>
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

namespace crypto {
class TDCP_hash;
}

// The line hasher over SHA-512 (FIPS 180-2), taken from the hash factory by name.
class TIniHashMakerStream : public TIniHashMakerBase {
 public:
  TIniHashMakerStream();
  ~TIniHashMakerStream() override;

  // Wipes the state and starts a fresh SHA-512.
  void Clear() override;
  // Logs the bytes (when logging is on) and, while enabled, hashes them.
  void AddData(std::string_view data) override;
  // Finishes the hash: the 64-byte digest as 128 upper-case hex digits. Call
  // Clear before hashing anew: until then AddData and GetHash throw the hash's
  // "not initialized" error.
  std::string GetHash() override;

 private:
  std::unique_ptr<crypto::TDCP_hash> FHasher;
};

}  // namespace pvpad
