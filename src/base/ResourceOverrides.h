#pragma once
// The library's own data resources (built-in byte arrays looked up by name)
// and the host's overrides of them, which come first.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Resources.h"

namespace pvpad {

// Host-supplied replacements of built-in resources, by exact (case-sensitive)
// name. The data is always copied; readers get copies, so a host replacing an
// override while another thread reads it never frees bytes in use.
class TResourceOverrides {
 public:
  TResourceOverrides() = default;
  TResourceOverrides(const TResourceOverrides&) = delete;
  TResourceOverrides& operator=(const TResourceOverrides&) = delete;

  // Replaces the entry with that name or appends one. Null data with a
  // non-zero size is taken as empty data.
  void OverrideResource(std::string_view resID, const void* data, uint32_t dataSize);
  // A copy of the override's bytes; nullopt when there is none.
  std::optional<std::string> GetOverride(std::string_view resID) const;
  size_t Count() const;
  void Clear();

 private:
  struct TResourceOverrideRec {
    std::string ResID;
    std::string Data;  // owned copy of the bytes
  };
  mutable std::mutex FLock;
  std::vector<TResourceOverrideRec> FOverrides;
};

// The process's overrides: made on first use, freed with every block when the
// library unloads.
TResourceOverrides& ResourceOverrides();
// OverrideResource on the process's overrides (SetDriverBin id 1).
void SetResourceOverride(std::string_view resID, const void* data, uint32_t dataSize);

// The bytes of the library's own resource of that name; "" when there is none.
std::string GetRawResource(std::string_view name);

// Deciphers a built-in resource with a passphrase ("" means the library's
// default passphrase, which the deciphering code holds). The library installs
// it when it loads; without one, built-in resources cannot be read.
using ResourceDecipherFn = bool (*)(std::string_view enciphered, std::string_view passphrase, std::string& plain);
void SetResourceDecipher(ResourceDecipherFn decipher);

// An override's bytes as they are; otherwise the built-in resource, deciphered
// with `passphrase`. False (and `data` empty) when neither gives any bytes.
bool GetResource(std::string_view resID, std::string_view passphrase, std::string& data);
// The same over another table of enciphered resources (the tests' own).
bool GetResourceFrom(platform::ResourceTable table, std::string_view resID, std::string_view passphrase,
                     std::string& data);

}  // namespace pvpad
