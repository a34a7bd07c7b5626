// The hexadecimal and binary field readers on arbitrary input: no read past the
// input, consistent cursors, and writer/reader round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "security/crypto/HexFields.h"

using namespace pvpad::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Text readers: every call consumes what it says and never grows the text.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string s = text;
  while (!s.empty()) {
    size_t before = s.size();
    uint8_t b = 0;
    uint16_t w = 0;
    std::vector<uint8_t> buf;
    uint16_t n = 0;
    std::string t;
    switch (before % 4) {
      case 0: HexReadByte(s, b); break;
      case 1: HexReadWord(s, w); break;
      case 2: HexReadLenBytes(s, buf, n); break;
      default: HexReadLenString(s, t); break;
    }
    if (s.size() > before) std::abort();
    if (s.size() == before) break;  // too short for any further field
  }
  std::vector<uint8_t> bytes = HexToBytes(text);
  if (size % 2 == 0 ? bytes.size() != size / 2 : !bytes.empty()) std::abort();
  if (HexToString(StringToHex(text)) != text) std::abort();

  // Binary readers over an exact-size heap copy, so any over-read is caught.
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t* p = copy.empty() ? nullptr : copy.data();
  size_t pos = 0;
  while (pos < size) {
    size_t before = pos;
    std::vector<uint8_t> buf;
    uint16_t n = 0;
    std::string t;
    uint8_t dest[8];
    switch (pos % 3) {
      case 0: BinReadLenBytes(p, size, pos, buf, n); break;
      case 1: BinReadLenString(p, size, pos, t); break;
      default: BinReadBytes(p, size, pos, dest, static_cast<uint16_t>(pos % 9)); break;
    }
    if (pos <= before && pos % 3 != 2) std::abort();
    if (pos == before) ++pos;
  }
  // A record written by the writers reads back field by field.
  if (size <= 0xFFFF) {
    std::vector<uint8_t> out(size + 4);
    uint8_t* w = out.data();
    BinWriteLenString(w, text);
    BinWriteLenBytes(w, p, 0);
    size_t rp = 0;
    std::string back;
    if (!BinReadLenString(out.data(), out.size(), rp, back) || back != text) std::abort();
  }
  return 0;
}
