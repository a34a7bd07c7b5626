/*
 * Stores per-device resource files in a folder and picks built-in default pictures by device
 * group. A device kind maps through the model table to a resource group. That group gives the
 * file-name prefix and decides which built-in background and foreground apply. AddResource and
 * GetResource build the same path and serialise file access on FLock. An optional 4-byte id file
 * sits beside each data file. TDeviceRuntimeParamsHolder keeps one params object per kind and
 * serial, made on first request.
 */
#include "devices/display/DeviceResources.h"

#include <array>
#include <stdexcept>

#include "base/Helpers.h"
#include "base/LanguageTexts.h"
#include "base/Log.h"
#include "base/ResourceOverrides.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

// The foreground by language (GB, D, ES, PL, F, NL, IT): English throughout.
constexpr std::array<std::string_view, 7> kTinzelForegrounds{
    "IDR_FOREGROUND_TINZELPAD_EN", "IDR_FOREGROUND_TINZELPAD_EN", "IDR_FOREGROUND_TINZELPAD_EN",
    "IDR_FOREGROUND_TINZELPAD_EN", "IDR_FOREGROUND_TINZELPAD_EN", "IDR_FOREGROUND_TINZELPAD_EN",
    "IDR_FOREGROUND_TINZELPAD_EN"};
constexpr std::array<std::string_view, 7> kPurevonForegrounds{
    "IDR_FOREGROUND_PUREVON_EN", "IDR_FOREGROUND_PUREVON_EN", "IDR_FOREGROUND_PUREVON_EN",
    "IDR_FOREGROUND_PUREVON_EN", "IDR_FOREGROUND_PUREVON_EN", "IDR_FOREGROUND_PUREVON_EN",
    "IDR_FOREGROUND_PUREVON_EN"};

// Kinds without a model row fall to NoResources, which gives no prefix and no defaults.
TResourceGroup GroupOf(int kind) {
  const TKindRow* row = ModelRowOfKind(kind);
  return row ? row->Resources : TResourceGroup::NoResources;
}
bool IsTinzelGroup(int kind) { return GroupOf(kind) == TResourceGroup::TinzelResources; }
bool IsPurevonGroup(int kind) { return GroupOf(kind) == TResourceGroup::PurevonResources; }

// The group's part of a resource file's name.
const char* PrefixOf(int kind) {
  switch (GroupOf(kind)) {
    case TResourceGroup::TinzelResources: return "TP";
    case TResourceGroup::RoamixResources: return "G7";
    case TResourceGroup::PurevonResources: return "G8";
    case TResourceGroup::VintorResources: return "G9";
    case TResourceGroup::NoResources: break;
  }
  return nullptr;
}

std::string WithSlash(std::string folder) {
  // "data" becomes "data/"; a folder already ending in '/' is kept, so names can be appended
  // directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Delegates with the driver's data folder.
TDeviceResourcesHolder::TDeviceResourcesHolder() : TDeviceResourcesHolder(GetDriverDataFolder()) {}
TDeviceResourcesHolder::TDeviceResourcesHolder(std::string folder) : FFolderName(WithSlash(std::move(folder))) {}

std::string TDeviceResourcesHolder::EncodeNamePart(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Letters, digits, '_' and '-' stay; any other byte becomes %XX in upper-case hex: "A/1" gives
    // "A%2F1".
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string TDeviceResourcesHolder::BuildFileName(int ADeviceKind, std::string_view ADeviceSerial,
                                                  std::string_view AResourceName) const {
  const char* prefix = PrefixOf(ADeviceKind);
  // An unknown kind throws before AddResource or GetResource take the lock or touch any file.
  if (prefix == nullptr) {
    Log("TDeviceResourcesHolder.BuildFileName: unsupported device kind.");
    throw std::runtime_error("TDeviceResourcesHolder.BuildFileName: unsupported device kind.");
  }
  // The driver's own resource names stand; one that could leave the folder is encoded too.
  const bool plainName = !AResourceName.empty() && AResourceName.front() != '.' &&
                         AResourceName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  // Example: group TP, serial "12 3" and name "bg" give "<folder>TP-12%203-bg".
  return FFolderName + prefix + "-" + EncodeNamePart(ADeviceSerial) + "-" +
         (plainName ? std::string(AResourceName) : EncodeNamePart(AResourceName));
}

void TDeviceResourcesHolder::AddResource(int ADeviceKind, std::string_view ADeviceSerial,
                                         std::string_view AResourceName, std::string_view Data, const uint32_t* id) {
  const std::string path = BuildFileName(ADeviceKind, ADeviceSerial, AResourceName);
  // Taken after building the name, so a throwing BuildFileName never holds it.
  std::scoped_lock hold(FLock);
  // The id goes first: a copy never stands beside the id of an older one.
  const std::string idPath = path + ".id";
  // Removed even when no new id is given, so data written without an id is read back with hasId
  // false.
  platform::DeleteFile(idPath);
  if (!platform::WriteFileAtomic(path, Data, 0600, 0600)) {
    Log("TDeviceResourcesHolder.AddResource: cannot write " + path);
    return;
  }
  if (id != nullptr) {
    char bytes[4];
    // Little-endian, the order GetResource reassembles.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(*id >> (8 * i));
    // Its result is not checked; a failed id write leaves the data without an id.
    platform::WriteFileAtomic(idPath, std::string_view(bytes, 4), 0600, 0600);
  }
}

bool TDeviceResourcesHolder::GetResource(int ADeviceKind, std::string_view ADeviceSerial,
                                         std::string_view AResourceName, std::string& Data, uint32_t* id,
                                         bool* hasId) {
  const std::string path = BuildFileName(ADeviceKind, ADeviceSerial, AResourceName);
  std::scoped_lock hold(FLock);
  // Data is empty on every failure; id and hasId are then left untouched.
  Data.clear();
  std::string reason;
  if (!platform::ReadRegularFile(path, kMaxResourceSize, Data, &reason)) {
    Data.clear();
    return false;
  }
  if (hasId) *hasId = false;
  std::string idBytes;
  // The id counts only when exactly 4 bytes are read; otherwise hasId stays false and *id keeps
  // its value.
  if (id != nullptr && platform::ReadRegularFile(path + ".id", 4, idBytes) && idBytes.size() == 4) {
    *id = 0;
    for (int i = 0; i < 4; ++i) *id |= uint32_t(static_cast<unsigned char>(idBytes[std::size_t(i)])) << (8 * i);
    if (hasId) *hasId = true;
  }
  return true;
}

std::string TDeviceResourcesHolder::GetDefaultBackground(int ADeviceKind) const {
  // The other groups get an empty string, as do kinds without a group.
  if (IsTinzelGroup(ADeviceKind)) return GetRawResource("IDR_BACKGROUND_TINZELPAD");
  if (IsPurevonGroup(ADeviceKind)) return GetRawResource("IDR_BACKGROUND_PUREVON");
  return {};
}

std::string TDeviceResourcesHolder::GetDefaultForeground(int ADeviceKind, std::string_view LanguageCode) const {
  const int index = LanguageCodeToIndex(LanguageCode);
  // An index outside 0 to 6, for example -1, falls back to entry 0.
  const std::size_t at = index >= 0 && index < 7 ? std::size_t(index) : 0;
  if (IsTinzelGroup(ADeviceKind)) return GetRawResource(kTinzelForegrounds[at]);
  if (IsPurevonGroup(ADeviceKind)) return GetRawResource(kPurevonForegrounds[at]);
  return {};
}

void LoadDefaultForeground(DriverGlobals& g, int kind) {
  std::string foreground;
  // The lookup runs outside ValueLock; without a resources holder the foreground is set to empty.
  if (g.globDeviceResources) foreground = g.globDeviceResources->GetDefaultForeground(kind, LanguageCodeAnsi());
  std::scoped_lock hold(g.ValueLock);
  g.SignInfoForeground = std::move(foreground);
}

TDeviceRuntimeParams& TDeviceRuntimeParamsHolder::GetParams(TDeviceKind AKind, std::string_view ASerial) {
  std::scoped_lock hold(FLock);
  // A linear search by kind and serial. Entries are held by unique_ptr, so returned references
  // stay valid when later push_backs grow the vector.
  for (auto& entry : Params)
    if (entry->Kind() == AKind && entry->Serial() == ASerial) return *entry;
  Params.push_back(std::make_unique<TDeviceRuntimeParams>(AKind, std::string(ASerial)));
  return *Params.back();
}

}  // namespace pvpad
