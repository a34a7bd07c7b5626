#pragma once
// Per-device resources and run-time values of the pads with a transfer RAM.
//   TDeviceResourcesHolder: local copies of pad files in the driver's data
//     folder, one a model group, serial number and resource name
//     ("<prefix>-<serial>-<name>"; prefixes TP 10-12, G7 13, G8 14-15, G9
//     16-17), and the built-in default pictures; a copy's file id (when the
//     pad told one) in a 4-byte "<file>.id" beside it.
//   TDeviceRuntimeParamsHolder: values learnt from a pad while the library
//     runs, per kind and serial number.
// Both take their own lock (a leaf); cache files are written atomically
// (0600) and read only as regular files of at most kMaxResourceSize bytes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/DeviceKind.h"

namespace pvpad {

struct DriverGlobals;

class TDeviceResourcesHolder {
 public:
  static constexpr std::size_t kMaxResourceSize = 16u << 20;

  // The driver's data folder.
  TDeviceResourcesHolder();
  explicit TDeviceResourcesHolder(std::string folder);
  TDeviceResourcesHolder(const TDeviceResourcesHolder&) = delete;
  TDeviceResourcesHolder& operator=(const TDeviceResourcesHolder&) = delete;

  // Replaces the cache file (a write failure is not reported); `id` is kept beside it, or removed.
  void AddResource(int ADeviceKind, std::string_view ADeviceSerial, std::string_view AResourceName,
                   std::string_view Data, const uint32_t* id = nullptr);
  // True when the file exists and was read whole; `id` (when asked) tells
  // whether an id was stored with it.
  bool GetResource(int ADeviceKind, std::string_view ADeviceSerial, std::string_view AResourceName,
                   std::string& Data, uint32_t* id = nullptr, bool* hasId = nullptr);
  // The built-in pictures of kinds 10-12 and 14-15; empty for other kinds.
  std::string GetDefaultBackground(int ADeviceKind) const;
  std::string GetDefaultForeground(int ADeviceKind, std::string_view LanguageCode) const;

  // The cache file's path; raises "TDeviceResourcesHolder.BuildFileName:
  // unsupported device kind." outside kinds 10-17.
  std::string BuildFileName(int ADeviceKind, std::string_view ADeviceSerial, std::string_view AResourceName) const;
  const std::string& FolderName() const { return FFolderName; }

  // Bytes outside [A-Za-z0-9_-] as %XX, so a name never leaves the folder.
  static std::string EncodeNamePart(std::string_view text);

 private:
  std::string FFolderName;  // with a trailing "/"
  std::mutex FLock;         // the cache files; a leaf
};

// SignInfoForeground := the default foreground of `kind` in the current
// language (empty for a kind without one).
void LoadDefaultForeground(DriverGlobals& g, int kind);

class TDeviceRuntimeParams {
 public:
  TDeviceRuntimeParams(TDeviceKind kind, std::string serial) : FKind(kind), FSerial(std::move(serial)) {}
  TDeviceKind Kind() const { return FKind; }
  const std::string& Serial() const { return FSerial; }
  std::atomic<uint32_t> FreeRamSize{0};  // 0 until the pad has reported it

 private:
  const TDeviceKind FKind;
  const std::string FSerial;
};

class TDeviceRuntimeParamsHolder {
 public:
  TDeviceRuntimeParamsHolder() = default;
  TDeviceRuntimeParamsHolder(const TDeviceRuntimeParamsHolder&) = delete;
  TDeviceRuntimeParamsHolder& operator=(const TDeviceRuntimeParamsHolder&) = delete;

  // The entry of that kind and serial (exact); a new one when there is none.
  // Entries live as long as the holder.
  TDeviceRuntimeParams& GetParams(TDeviceKind AKind, std::string_view ASerial);

 private:
  std::mutex FLock;  // Params; a leaf
  std::vector<std::unique_ptr<TDeviceRuntimeParams>> Params;
};

}  // namespace pvpad
