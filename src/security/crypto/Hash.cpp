/*
 * Holds the shared code of the hash family: stream and string feeding on the base, and the
 * buffering, bit counting and padding of TDCP_blockhash, which call back into each member's
 * compression and digest hooks. A hash must be Init'ed before Update or Final, and Final burns it,
 * so each digest needs a fresh Init.
 */
#include "security/crypto/Hash.h"

#include <cstring>
#include <vector>

#include "security/crypto/HexFields.h"

namespace pvpad::crypto {

namespace {
constexpr char kNotInitialized[] = "Hash not initialized";
}  // namespace

// Stops early when the stream fails or a read returns nothing, so fewer than Size bytes may be
// hashed without any error.
void TDCP_hash::UpdateStream(std::istream& Stream, uint32_t Size) {
  std::vector<char> chunk(8192);
  uint32_t left = Size;
  while (left > 0 && Stream) {
    uint32_t want = left < chunk.size() ? left : static_cast<uint32_t>(chunk.size());
    Stream.read(chunk.data(), want);
    auto got = static_cast<uint32_t>(Stream.gcount());
    if (got == 0) break;
    Update(chunk.data(), got);
    left -= got;
  }
}

void TDCP_hash::UpdateStr(const std::string& Str) {
  // Feed in pieces that fit the 32-bit size, so no length is cut.
  size_t at = 0;
  while (at < Str.size()) {
    size_t n = Str.size() - at;
    if (n > 0x40000000u) n = 0x40000000u;
    Update(Str.data() + at, static_cast<uint32_t>(n));
    at += n;
  }
}

TDCP_blockhash::~TDCP_blockhash() {
  // Derived parts are gone here, so only the shared state can be cleared.
  std::memset(HashBuffer, 0, sizeof HashBuffer);
  LenHi = LenLo = 0;
  Index = 0;
  fInitialized = false;
}

// Burn comes first because it clears the chaining value; loading the initial value before it would
// be wiped.
void TDCP_blockhash::Init() {
  Burn();
  LoadInitialValue();
  fInitialized = true;
}

void TDCP_blockhash::Burn() {
  LenHi = LenLo = 0;
  Index = 0;
  std::memset(HashBuffer, 0, sizeof HashBuffer);
  ClearChainingValue();
  fInitialized = false;
}

void TDCP_blockhash::Update(const void* Buffer, uint32_t Size) {
  if (!fInitialized) throw EDCP_hash(kNotInitialized);
  // The bit count spans LenHi:LenLo; a wrap of LenLo is caught by it becoming smaller than what
  // was added.
  uint64_t bits = uint64_t{Size} * 8;
  LenLo += bits;
  if (LenLo < bits) ++LenHi;
  const auto* p = static_cast<const uint8_t*>(Buffer);
  size_t left = Size;
  const uint32_t bs = shape_.blockSize;
  // Tops up a partly filled buffer first. With a 64-byte block, Index 60 and Size 10: 4 bytes
  // complete the block, it is compressed, and the other 6 are buffered below.
  if (Index > 0) {
    size_t take = bs - Index < left ? bs - Index : left;
    std::memcpy(HashBuffer + Index, p, take);
    Index += static_cast<uint32_t>(take);
    p += take;
    left -= take;
    if (Index < bs) return;
    Compress(HashBuffer, 1);
    std::memset(HashBuffer, 0, bs);
    Index = 0;
  }
  if (left >= bs) {
    size_t blocks = left / bs;
    Compress(p, blocks);
    p += blocks * bs;
    left -= blocks * bs;
  }
  if (left > 0) {
    std::memcpy(HashBuffer, p, left);
    Index = static_cast<uint32_t>(left);
  }
}

void TDCP_blockhash::Final(void* Digest) {
  if (!fInitialized) throw EDCP_hash(kNotInitialized);
  const uint32_t bs = shape_.blockSize;
  // Index is below the block size here, since Update compresses any full buffer.
  HashBuffer[Index] = shape_.marker;
  std::memset(HashBuffer + Index + 1, 0, bs - Index - 1);
  // No room is left for the length. For SHA-256, Index 56 puts the marker at 56 and the 8 length
  // bytes no longer fit, so a padding-only block is compressed first.
  if (Index >= bs - shape_.lengthSize) {
    Compress(HashBuffer, 1);
    std::memset(HashBuffer, 0, bs);
  }
  uint8_t* len = HashBuffer + bs - shape_.lengthSize;
  if (shape_.bigEndianLength) {
    for (int i = 0; i < 8; ++i) len[shape_.lengthSize - 1 - i] = static_cast<uint8_t>(LenLo >> (8 * i));
    if (shape_.lengthSize == 16)
      for (int i = 0; i < 8; ++i) len[7 - i] = static_cast<uint8_t>(LenHi >> (8 * i));
  } else {
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(LenLo >> (8 * i));
  }
  Compress(HashBuffer, 1);
  WriteDigest(static_cast<uint8_t*>(Digest));
  Burn();
}

namespace detail {
// out holds 64 bytes, the largest digest in the family; the second message is tried only if the
// first matches.
bool SelfTestPair(TDCP_hash& h, const char* m1, const char* d1, const char* m2, const char* d2) {
  uint8_t out[64];
  auto one = [&](const char* m, const char* d) {
    h.Init();
    h.UpdateStr(m);
    h.Final(out);
    return BytesToHex(out, h.GetHashSize() / 8) == d;
  };
  return one(m1, d1) && one(m2, d2);
}
}  // namespace detail

}  // namespace pvpad::crypto
