/*
 * Looks resources up first among host overrides, kept as owned copies in one locked list, and
 * otherwise in a resource table whose enciphered bytes go through a process-wide decipher
 * function. Both lookups hand back copies of the bytes.
 */
#include "base/ResourceOverrides.h"

#include <atomic>

#include "platform/Resources.h"

namespace pvpad {
namespace {

// Atomic, so installing the function and reading it on another thread need no lock; null until
// SetResourceDecipher runs.
std::atomic<ResourceDecipherFn> gDecipher{nullptr};

}  // namespace

void TResourceOverrides::OverrideResource(std::string_view resID, const void* data, uint32_t dataSize) {
  // The bytes are copied before the lock is taken; null data gives empty bytes whatever dataSize
  // says.
  std::string copy = data ? std::string(static_cast<const char*>(data), dataSize) : std::string();
  std::scoped_lock lock(FLock);
  for (TResourceOverrideRec& rec : FOverrides) {
    // Names compare exactly, so a second call with the same name replaces the earlier bytes and
    // the count does not grow.
    if (rec.ResID == resID) {
      rec.Data = std::move(copy);
      return;
    }
  }
  FOverrides.push_back(TResourceOverrideRec{std::string(resID), std::move(copy)});
}

std::optional<std::string> TResourceOverrides::GetOverride(std::string_view resID) const {
  std::scoped_lock lock(FLock);
  for (const TResourceOverrideRec& rec : FOverrides)
    if (rec.ResID == resID) return rec.Data;
  return std::nullopt;
}

size_t TResourceOverrides::Count() const {
  std::scoped_lock lock(FLock);
  return FOverrides.size();
}

void TResourceOverrides::Clear() {
  std::scoped_lock lock(FLock);
  FOverrides.clear();
}

TResourceOverrides& ResourceOverrides() {
  static TResourceOverrides overrides;
  return overrides;
}

void SetResourceOverride(std::string_view resID, const void* data, uint32_t dataSize) {
  ResourceOverrides().OverrideResource(resID, data, dataSize);
}

std::string GetRawResource(std::string_view name) {
  const std::span<const uint8_t> bytes = platform::FindBuiltinResource(name);
  return std::string(bytes.begin(), bytes.end());
}

void SetResourceDecipher(ResourceDecipherFn decipher) { gDecipher.store(decipher); }

bool GetResource(std::string_view resID, std::string_view passphrase, std::string& data) {
  return GetResourceFrom(platform::BuiltinResources(), resID, passphrase, data);
}

bool GetResourceFrom(platform::ResourceTable table, std::string_view resID, std::string_view passphrase,
                     std::string& data) {
  data.clear();
  if (auto override = ResourceOverrides().GetOverride(resID)) {
    data = std::move(*override);
    // An override always wins: an empty one answers false without falling back to the built-in
    // resource.
    return !data.empty();
  }
  const std::span<const uint8_t> bytes = platform::FindResource(table, resID);
  const std::string raw(bytes.begin(), bytes.end());
  const ResourceDecipherFn decipher = gDecipher.load();
  // A missing resource or no installed decipher function answers false with data empty.
  if (raw.empty() || decipher == nullptr) return false;
  std::string plain;
  // A failed decipher also leaves data cleared, since it was cleared on entry.
  if (!decipher(raw, passphrase, plain)) return false;
  data = std::move(plain);
  return !data.empty();
}

}  // namespace pvpad
