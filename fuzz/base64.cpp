// The Base64 decoder on arbitrary text: output within the promised room, and
// the encoder's text always decodes to its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "security/crypto/Base64.h"

using namespace pvpad::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The decoder writes at most length / 4 * 3 bytes into an exact-size buffer.
  std::vector<uint8_t> out(size / 4 * 3);
  uint32_t n = DecodeBase64Buffer(data, out.empty() ? nullptr : out.data(), static_cast<uint32_t>(size));
  if (n > out.size()) std::abort();
  if (DecodeBase64String(text).size() != n) std::abort();

  std::string enc = EncodeBase64String(text);
  if (enc.size() != (size + 2) / 3 * 4) std::abort();
  if (DecodeBase64String(enc) != text) std::abort();
  return 0;
}
