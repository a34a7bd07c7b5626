// Blowfish (1993): 16 rounds, 64-bit block, boxes from the digits of pi.
#include <cstring>

#include "security/crypto/BlockCipher.h"
#include "security/crypto/BlowfishTables.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

// Reads four bytes as one word, most significant first, so bytes 0 to 3 of a block form the left
// half in both the ECB and CBC paths.
inline uint32_t BlowfishLoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

// Both boxes start as 0xFF filler; SetupKey overwrites them from the pi table before any block is
// processed.
TDCP_blowfish::TDCP_blowfish() {
  std::memset(SBox, 0xFF, sizeof SBox);
  std::memset(PBox, 0xFF, sizeof PBox);
}

TDCP_blowfish::~TDCP_blowfish() {
  if (fInitialized) Burn();
}

// Puts back the constructor's filler over the key-dependent boxes, then lets the base class clear
// its own state.
void TDCP_blowfish::Burn() {
  std::memset(SBox, 0xFF, sizeof SBox);
  std::memset(PBox, 0xFF, sizeof PBox);
  TDCP_blockcipher64::Burn();
}

// Round function: the four bytes of x, high to low, each pick one word from S boxes 0 to 3,
// combined as ((S0 + S1) xor S2) + S3 with 32-bit wrap-around.
#define PVPAD_BF_F(x) (((SBox[0][(x) >> 24] + SBox[1][((x) >> 16) & 0xFF]) ^ SBox[2][((x) >> 8) & 0xFF]) + SBox[3][(x) & 0xFF])

// Each loop pass runs two rounds. The halves trade roles instead of being swapped, so after
// sixteen rounds the last two P words are applied and the halves are written back crossed.
void TDCP_blowfish::EncryptHalves(uint32_t& l, uint32_t& r) const {
  uint32_t xl = l, xr = r;
  for (int i = 0; i < 16; i += 2) {
    xl ^= PBox[i];
    xr ^= PVPAD_BF_F(xl);
    xr ^= PBox[i + 1];
    xl ^= PVPAD_BF_F(xr);
  }
  xl ^= PBox[16];
  xr ^= PBox[17];
  l = xr;
  r = xl;
}

// Applies the P words in reverse, 17 down to 2 in the loop and then 1 and 0, which undoes
// EncryptHalves for the same boxes.
void TDCP_blowfish::DecryptHalves(uint32_t& l, uint32_t& r) const {
  uint32_t xl = l, xr = r;
  for (int i = 17; i > 1; i -= 2) {
    xl ^= PBox[i];
    xr ^= PVPAD_BF_F(xl);
    xr ^= PBox[i - 1];
    xl ^= PVPAD_BF_F(xr);
  }
  xl ^= PBox[1];
  xr ^= PBox[0];
  l = xr;
  r = xl;
}

#undef PVPAD_BF_F

// Size is in bits. Key bytes are cycled into the 18 P words, four per word: an 8-byte key is read
// nine times to cover 72 bytes. Then a zero block is encrypted again and again, each result
// replacing the next two P words and then the S box words, 521 encryptions in all, each using the
// boxes changed so far.
void TDCP_blowfish::SetupKey(const void* Key, uint32_t Size) {
  const auto* key = static_cast<const uint8_t*>(Key);
  const uint32_t n = Size / 8;  // Init has refused keys without a whole byte
  std::memcpy(PBox, detail::kBlowfishPiWords, sizeof PBox);
  std::memcpy(SBox, detail::kBlowfishPiWords + 18, sizeof SBox);
  uint32_t k = 0;
  for (uint32_t& p : PBox) {
    uint32_t w = 0;
    for (int b = 0; b < 4; ++b) {
      w = (w << 8) | key[k];
      k = (k + 1) % n;
    }
    p ^= w;
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptHalves(l, r);
    PBox[i] = l;
    PBox[i + 1] = r;
  }
  for (auto& box : SBox)
    for (int i = 0; i < 256; i += 2) {
      EncryptHalves(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
}

void TDCP_blowfish::EncryptECB(const void* Indata, void* Outdata) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t l = BlowfishLoadBe32(in), r = BlowfishLoadBe32(in + 4);
  EncryptHalves(l, r);
  StoreBe32(out, l);
  StoreBe32(out + 4, r);
}

void TDCP_blowfish::DecryptECB(const void* Indata, void* Outdata) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t l = BlowfishLoadBe32(in), r = BlowfishLoadBe32(in + 4);
  DecryptHalves(l, r);
  StoreBe32(out, l);
  StoreBe32(out + 4, r);
}

// cl:cr starts as CV; each whole 8-byte block is XORed into it and encrypted, and the result is
// both output and the next chaining value. CV is stored before a tail under 8 bytes goes to the
// base class, so that call chains from the last ciphertext block.
void TDCP_blowfish::EncryptCBC(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t cl = BlowfishLoadBe32(CV), cr = BlowfishLoadBe32(CV + 4);
  uint32_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    cl ^= BlowfishLoadBe32(in + i);
    cr ^= BlowfishLoadBe32(in + i + 4);
    EncryptHalves(cl, cr);
    StoreBe32(out + i, cl);
    StoreBe32(out + i + 4, cr);
  }
  StoreBe32(CV, cl);
  StoreBe32(CV + 4, cr);
  if (i < Size) TDCP_blockcipher64::EncryptCBC(in + i, out + i, Size - i);
}

void TDCP_blowfish::DecryptCBC(const void* Indata, void* Outdata, uint32_t Size) {
  CheckKeyed();
  const auto* in = static_cast<const uint8_t*>(Indata);
  auto* out = static_cast<uint8_t*>(Outdata);
  uint32_t cl = BlowfishLoadBe32(CV), cr = BlowfishLoadBe32(CV + 4);
  uint32_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    const uint32_t l0 = BlowfishLoadBe32(in + i), r0 = BlowfishLoadBe32(in + i + 4);  // before out overwrites them
    uint32_t l = l0, r = r0;
    DecryptHalves(l, r);
    StoreBe32(out + i, l ^ cl);
    StoreBe32(out + i + 4, r ^ cr);
    // The chaining value is the ciphertext block, not the plaintext just written.
    cl = l0;
    cr = r0;
  }
  StoreBe32(CV, cl);
  StoreBe32(CV + 4, cr);
  if (i < Size) TDCP_blockcipher64::DecryptCBC(in + i, out + i, Size - i);
}

// Runs two known key, plaintext and ciphertext triples on a local instance, so this object's key
// is untouched; the expected text is upper case to match BytesToHex.
bool TDCP_blowfish::SelfTest() const {
  struct V {
    const char* key;
    const char* plain;
    const char* cipher;
  } v[] = {{"0000000000000000", "0000000000000000", "4EF997456198DD78"},
           {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"}};
  TDCP_blowfish bf;
  for (const V& t : v) {
    std::vector<uint8_t> key = HexToBytes(t.key), plain = HexToBytes(t.plain);
    uint8_t out[8];
    bf.Init(key.data(), 64, nullptr);
    bf.EncryptECB(plain.data(), out);
    if (BytesToHex(out, 8) != t.cipher) return false;
  }
  return true;
}

}  // namespace pvpad::crypto
