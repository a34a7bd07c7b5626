/*
 * Implements the shared cipher entry points, and the chaining modes of the 64-bit block base, on
 * top of a subclass's single-block EncryptECB and DecryptECB. Init checks the key size, keys the
 * subclass through SetupKey, derives the IV and copies it into the chaining value CV. Every mode
 * reads and updates CV, so consecutive calls continue one stream until Reset or SetIV restarts it.
 * The string forms add Base64 around the cipher; the stream forms pass chunks through Encrypt or
 * Decrypt in place.
 */
#include "security/crypto/BlockCipher.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "security/crypto/Base64.h"

namespace pvpad::crypto {
namespace {

constexpr char kInvalidKeySize[] = "Invalid key size";
constexpr char kCipherNotInitialized[] = "Cipher not initialized";

// The cipher operations count bytes in 32 bits; a longer string is refused
// rather than enciphered only in part.
uint32_t StringSize(const std::string& s) {
  if (s.size() > 0xFFFFFFFFu) throw std::length_error("Cipher input too long");
  return static_cast<uint32_t>(s.size());
}

// out may equal a, since each byte is read before it is written.
void Xor8(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = a[i] ^ b[i];
}

// Stops after Size bytes or at the first read that returns nothing. Because 8192 is a multiple of
// 8, a full chunk never ends inside a block, so the mode state carries across chunks as it would
// within one call.
template <typename Fn>
uint32_t RunStream(std::istream& In, std::ostream& Out, uint32_t Size, Fn fn) {
  std::vector<char> chunk(8192);
  uint32_t total = 0, left = Size;
  while (left > 0 && In) {
    uint32_t want = left < chunk.size() ? left : static_cast<uint32_t>(chunk.size());
    In.read(chunk.data(), want);
    auto got = static_cast<uint32_t>(In.gcount());
    if (got == 0) break;
    fn(chunk.data(), got);
    Out.write(chunk.data(), got);
    total += got;
    left -= got;
  }
  return total;
}

}  // namespace

// Only validates; keying and setting fInitialized are left to subclasses, and any earlier key is
// burnt first. The base GetMaxKeySize of -1 casts to 0xFFFFFFFF, which sets no upper bound.
// Blowfish's 448 accepts sizes from 8 to 448 that are multiples of 4: 128 passes, 450 fails.
void TDCP_cipher::Init(const void* /*Key*/, uint32_t Size, const void* /*InitVector*/) {
  if (fInitialized) Burn();
  // A key of fewer than 8 bits has no whole byte for the schedule; it is refused
  // rather than scheduled from nothing.
  if (Size < 8 || Size % 4 != 0 || Size > static_cast<uint32_t>(GetMaxKeySize())) throw EDCP_cipher(kInvalidKeySize);
}

std::string TDCP_cipher::EncryptString(const std::string& Str) {
  std::string t = Str;
  // Str is read and t is written, so the copy only supplies an output buffer of the right size.
  Encrypt(Str.data(), t.data(), StringSize(t));
  return EncodeBase64String(t);
}

std::string TDCP_cipher::DecryptString(const std::string& Str) {
  std::string t = DecodeBase64String(Str);
  Decrypt(t.data(), t.data(), StringSize(t));
  return t;
}

uint32_t TDCP_cipher::EncryptStream(std::istream& In, std::ostream& Out, uint32_t Size) {
  return RunStream(In, Out, Size, [&](char* p, uint32_t n) { Encrypt(p, p, n); });
}

uint32_t TDCP_cipher::DecryptStream(std::istream& In, std::ostream& Out, uint32_t Size) {
  return RunStream(In, Out, Size, [&](char* p, uint32_t n) { Decrypt(p, p, n); });
}

void TDCP_blockcipher::Encrypt(const void* Indata, void* Outdata, uint32_t Size) {
  switch (CipherMode) {
    case TDCP_ciphermode::cmCBC: EncryptCBC(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmCFB8bit: EncryptCFB8bit(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmCFBblock: EncryptCFBblock(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmOFB: EncryptOFB(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmCTR: EncryptCTR(Indata, Outdata, Size); break;
  }
}

void TDCP_blockcipher::Decrypt(const void* Indata, void* Outdata, uint32_t Size) {
  switch (CipherMode) {
    case TDCP_ciphermode::cmCBC: DecryptCBC(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmCFB8bit: DecryptCFB8bit(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmCFBblock: DecryptCFBblock(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmOFB: DecryptOFB(Indata, Outdata, Size); break;
    case TDCP_ciphermode::cmCTR: DecryptCTR(Indata, Outdata, Size); break;
  }
}

std::string TDCP_blockcipher::EncryptString(const std::string& Str) {
  std::string t = Str;
  EncryptCFB8bit(Str.data(), t.data(), StringSize(t));
  return EncodeBase64String(t);
}

std::string TDCP_blockcipher::DecryptString(const std::string& Str) {
  std::string t = DecodeBase64String(Str);
  DecryptCFB8bit(t.data(), t.data(), StringSize(t));
  return t;
}

// ---- 64-bit block base ----

void TDCP_blockcipher64::CheckKeyed() const {
  if (!fInitialized) throw EDCP_blockcipher(kCipherNotInitialized);
}

void TDCP_blockcipher64::Init(const void* Key, uint32_t Size, const void* InitVector) {
  TDCP_cipher::Init(Key, Size, InitVector);
  // Set before keying, because Reset, reached below, refuses an uninitialised cipher.
  fInitialized = true;
  SetupKey(Key, Size);
  // Without an IV, the starting value is the encryption of eight zero bytes under the new key.
  if (InitVector == nullptr) {
    const uint8_t zero[8] = {};
    EncryptECB(zero, IV);
  } else {
    std::memcpy(IV, InitVector, 8);
  }
  Reset();
}

void TDCP_blockcipher64::Burn() {
  // Fills both with 0xFF, the values they hold before any Init.
  std::memset(IV, 0xFF, 8);
  std::memset(CV, 0xFF, 8);
  TDCP_blockcipher::Burn();
}

void TDCP_blockcipher64::Reset() {
  CheckKeyed();
  std::memcpy(CV, IV, 8);
}

void TDCP_blockcipher64::SetIV(const void* Value) {
  CheckKeyed();
  std::memcpy(IV, Value, 8);
  Reset();
}

// Returns CV, the current chaining value, which differs from the IV set by Init or SetIV once data
// has passed.
void TDCP_blockcipher64::GetIV(void* Value) {
  CheckKeyed();
  std::memcpy(Value, CV, 8);
}

void TDCP_blockcipher64::EncryptCBC(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t i = 0;
  // Each block is C = E(P xor CV), and C becomes the next CV.
  for (; i + 8 <= Size; i += 8) {
    uint8_t t[8];
    Xor8(t, in + i, CV, 8);
    EncryptECB(t, out + i);
    std::memcpy(CV, out + i, 8);
  }
  // A partial tail is not padded: CV is enciphered and XORed over the remaining bytes. 13 bytes
  // give one block plus five keystream bytes, so output length equals input length.
  if (i < Size) {
    EncryptECB(CV, CV);
    Xor8(out + i, in + i, CV, Size - i);
  }
}

void TDCP_blockcipher64::DecryptCBC(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    uint8_t c[8], t[8];
    std::memcpy(c, in + i, 8);  // in and out may be one buffer
    DecryptECB(c, t);
    Xor8(out + i, t, CV, 8);
    std::memcpy(CV, c, 8);
  }
  // Mirrors the tail of EncryptCBC. After the whole blocks, CV holds the same last ciphertext
  // block on both sides, so both produce the same keystream.
  if (i < Size) {
    EncryptECB(CV, CV);
    Xor8(out + i, in + i, CV, Size - i);
  }
}

void TDCP_blockcipher64::EncryptCFB8bit(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  for (uint32_t i = 0; i < Size; ++i) {
    uint8_t t[8];
    EncryptECB(CV, t);
    uint8_t c = in[i] ^ t[0];
    // The register shifts one byte left and takes in the new ciphertext byte, so each byte costs
    // one block encryption.
    std::memmove(CV, CV + 1, 7);
    CV[7] = c;
    out[i] = c;
  }
}

void TDCP_blockcipher64::DecryptCFB8bit(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  for (uint32_t i = 0; i < Size; ++i) {
    uint8_t t[8];
    EncryptECB(CV, t);
    // The ciphertext byte is saved before out[i] is written, which lets in and out share one
    // buffer.
    uint8_t c = in[i];
    std::memmove(CV, CV + 1, 7);
    CV[7] = c;
    out[i] = c ^ t[0];
  }
}

void TDCP_blockcipher64::EncryptCFBblock(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    EncryptECB(CV, CV);
    Xor8(out + i, in + i, CV, 8);
    // The ciphertext block is fed back. After a partial tail, CV holds the keystream instead, and
    // a later call continues from it.
    std::memcpy(CV, out + i, 8);
  }
  if (i < Size) {
    EncryptECB(CV, CV);
    Xor8(out + i, in + i, CV, Size - i);
  }
}

void TDCP_blockcipher64::DecryptCFBblock(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    uint8_t c[8];
    std::memcpy(c, in + i, 8);
    EncryptECB(CV, CV);
    Xor8(out + i, c, CV, 8);
    std::memcpy(CV, c, 8);
  }
  if (i < Size) {
    EncryptECB(CV, CV);
    Xor8(out + i, in + i, CV, Size - i);
  }
}

void TDCP_blockcipher64::EncryptOFB(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  // The keystream depends only on CV, which is why DecryptOFB is the same operation. A partial
  // last block uses as many keystream bytes as remain and discards the rest.
  for (uint32_t i = 0; i < Size; i += 8) {
    EncryptECB(CV, CV);
    Xor8(out + i, in + i, CV, Size - i < 8 ? Size - i : 8);
  }
}

void TDCP_blockcipher64::DecryptOFB(const void* Indata, void* Outdata, uint32_t Size) {
  EncryptOFB(Indata, Outdata, Size);
}

void TDCP_blockcipher64::EncryptCTR(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  // CV is the counter: each block enciphers it, then adds one with a carry from the last byte.
  // ...00 FF becomes ...01 00, and all FF wraps to all zero.
  for (uint32_t i = 0; i < Size; i += 8) {
    uint8_t t[8];
    EncryptECB(CV, t);
    for (int k = 7; k >= 0; --k)  // 64-bit big-endian counter
      if (++CV[k] != 0) break;
    Xor8(out + i, in + i, t, Size - i < 8 ? Size - i : 8);
  }
}

void TDCP_blockcipher64::DecryptCTR(const void* Indata, void* Outdata, uint32_t Size) {
  EncryptCTR(Indata, Outdata, Size);
}

}  // namespace pvpad::crypto
