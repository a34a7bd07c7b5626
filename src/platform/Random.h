#pragma once
// Cryptographically secure random bytes (getrandom); tests may install a source.
#include <cstddef>
#include <cstdint>

namespace pvpad::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Fill(uint8_t* out, size_t size) = 0;
};

// Throws std::system_error when the system has no randomness to give.
void RandomBytes(uint8_t* out, size_t size);
// nullptr restores getrandom; the caller keeps ownership.
void InstallRandomSource(RandomSource* source);

}  // namespace pvpad::platform
