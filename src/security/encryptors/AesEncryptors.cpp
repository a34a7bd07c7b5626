/*
 * Two AES encryptors live here, plus the random keys they both use. TBlockAESEncryptor encrypts
 * each 16-byte block on its own, through BlockWise, which builds a TBlockAESPreparedKey for every
 * call. Its second Decrypt overload takes a schedule prepared once by the caller and writes into
 * the caller's buffer. TAESskEncryptor goes through WholeBuffer, which passes the key to the
 * crypto string functions as hex text held in a self-wiping TKeyHex. Copies of keys and data are
 * wiped before they are released, and every asynchronous form throws.
 */
#include "security/encryptors/AesEncryptors.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/Random.h"
#include "security/crypto/Aes.h"
#include "security/crypto/HexFields.h"

namespace pvpad {
namespace {

using crypto::kBlockSize;

// The key bytes as the hex text the AES string functions take; wiped when done.
class TKeyHex {
 public:
  explicit TKeyHex(const TEncKey& key) : FText(crypto::BytesToHex(key.Data1(), key.Data1Size())) {}
  // Wipes the hex digits in place before the string frees its storage, so the key text does not
  // remain in freed memory.
  ~TKeyHex() { WipeBytes(FText.data(), FText.size()); }
  TKeyHex(const TKeyHex&) = delete;
  TKeyHex& operator=(const TKeyHex&) = delete;
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
};

// Each block alone through AES from a zero IV is ECB: one key schedule for all
// blocks, with the key rule of the string functions.
int32_t BlockWise(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key, bool encrypt) {
  // DestData is cleared first, so every early return below leaves it null with a result of 0.
  DestData.reset();
  // A Size of 20 gives 20 % 16 = 4 and is refused. The INT32_MAX bound keeps Size representable as
  // the int32_t result.
  if (Size == 0 || Size % kBlockSize != 0 || SourceData == nullptr || Size > INT32_MAX) return 0;
  TBlockAESPreparedKey key;
  // The direction fixed here must match the one later passed to Crypt. The schedule is wiped by
  // the destructor when key leaves scope.
  key.Prepare(Key, encrypt);
  TEncBlock out(new uint8_t[Size]);
  // The arguments were checked above, so Crypt fails here only when the cipher reports a short bit
  // count. That case is thrown rather than returned as 0.
  if (!key.Crypt(static_cast<const uint8_t*>(SourceData), Size, out.get(), encrypt))
    throw std::runtime_error(encrypt ? "EnCrypt error." : "DeCrypt error.");
  // DestData is set only after success; if Crypt fails, out frees the buffer as the exception
  // unwinds.
  DestData = std::move(out);
  return static_cast<int32_t>(Size);
}

int32_t WholeBuffer(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key, bool encrypt) {
  DestData.reset();
  // Leaves one block of headroom, so a padded result length still fits the int32_t return.
  if (Size > INT32_MAX - kBlockSize) return 0;
  const TKeyHex hex(Key);
  // A null source becomes empty input instead of a read through null.
  std::string data(static_cast<const char*>(SourceData), SourceData ? Size : 0);
  std::string result =
      encrypt ? crypto::AesEncryptString(data, hex.Text()) : crypto::AesDecryptString(data, hex.Text());
  // The plain copy is wiped as soon as the cipher has run, before any early return.
  WipeBytes(data.data(), data.size());
  // An empty result from the string function gives 0 with DestData left null.
  if (result.empty()) return 0;
  DestData.reset(new uint8_t[result.size()]);
  std::memcpy(DestData.get(), result.data(), result.size());
  WipeBytes(result.data(), result.size());
  return static_cast<int32_t>(result.size());
}

}  // namespace

void TBlockAESPreparedKey::Prepare(const TEncKey& Key, bool encrypt) {
  // Clearing first sets FReady to false, so if the key maker throws, the object is left unready
  // instead of holding a stale schedule.
  Clear();
  crypto::AesMakeKeyOfBytes(FKey, encrypt ? crypto::AES_DIR_ENCRYPT : crypto::AES_DIR_DECRYPT, Key.Data1(),
                            Key.Data1Size());
  // The recorded direction makes Crypt refuse the other one: a decrypting schedule cannot encrypt.
  FEncrypt = encrypt;
  FReady = true;
}

void TBlockAESPreparedKey::Clear() noexcept {
  WipeBytes(&FKey, sizeof FKey);
  // The value reset follows the wipe, so no key bytes survive Clear.
  FKey = crypto::TAesKeyInstance{};
  FReady = false;
}

bool TBlockAESPreparedKey::Crypt(const uint8_t* in, uint32_t Size, uint8_t* out, bool encrypt) const noexcept {
  // Nothing is written unless every check passes, so a failed call leaves out untouched.
  if (!FReady || encrypt != FEncrypt || in == nullptr || out == nullptr || Size == 0 || Size % kBlockSize != 0 ||
      Size > INT32_MAX)
    return false;
  crypto::TAesCipherInstance cipher;
  cipher.Mode = crypto::AES_MODE_ECB;
  // The cipher counts in bits: 32 bytes is 256 bits. Widening to int64_t keeps Size * 8 from
  // overflowing 32 bits.
  const int64_t bitCount = int64_t(Size) * 8;
  const int64_t done = encrypt ? crypto::AesBlockEncrypt(&cipher, &FKey, in, bitCount, out)
                               : crypto::AesBlockDecrypt(&cipher, &FKey, in, bitCount, out);
  // Success only when the cipher reports every requested bit processed; any other count is false.
  return done == bitCount;
}

const uint8_t* TBlockAESPreparedKey::EncryptionRoundKeys(int& rounds) const noexcept {
  if (!FReady || !FEncrypt) return nullptr;
  // With KeyLen counted in bits, AES-256 gives 256 / 32 + 6 = 14 rounds, and AES-128 gives 128 /
  // 32 + 6 = 10.
  rounds = FKey.KeyLen / 32 + 6;
  return FKey.KeySchedule[0];
}

TEncKeyOut MakeRandomKey(TEncAlgorithm algorithm, uint16_t bytes) {
  std::vector<uint8_t> random(bytes);
  try {
    platform::RandomBytes(random.data(), random.size());
  } catch (const std::exception&) {
    return nullptr;
  }
  auto key = std::make_unique<TEncKey>();
  // Symmetric keys are marked ektPublic; callers take them as the public half of the pair.
  key->KeyType = ektPublic;
  key->Algorithm = algorithm;
  // Size is counted in bits: 32 bytes give 256.
  key->Size = static_cast<uint16_t>(bytes * 8);
  key->SetData1(random.data(), bytes);
  // The local random bytes are wiped once SetData1 has been given them.
  WipeBytes(random.data(), random.size());
  return key;
}

// Length and Iterations are ignored; the key is always 32 bytes.
bool TBlockAESEncryptor::GetKeyPair(int32_t, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t) {
  PrivateKey.reset();
  PublicKey = MakeRandomKey(eaBlockAES, 32);
  return PublicKey != nullptr;
}

int32_t TBlockAESEncryptor::Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  return BlockWise(DestData, SourceData, Size, Key, true);
}

int32_t TBlockAESEncryptor::Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  return BlockWise(DestData, SourceData, Size, Key, false);
}

// Nothing is allocated. A Key prepared for encryption, or not prepared at all, makes Crypt fail
// and returns 0.
int32_t TBlockAESEncryptor::Decrypt(uint8_t* DestData, const void* SourceData, uint32_t Size,
                                    const TBlockAESPreparedKey& Key) const {
  return Key.Crypt(static_cast<const uint8_t*>(SourceData), Size, DestData, false) ? static_cast<int32_t>(Size) : 0;
}

void TBlockAESEncryptor::AsyncEncrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) {
  throw std::runtime_error("TBlockAESEncryptor.AsyncEncrypt is not implemented");
}

void TBlockAESEncryptor::AsyncDecrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) {
  throw std::runtime_error("TBlockAESEncryptor.AsyncDecrypt is not implemented");
}

bool TAESskEncryptor::GetKeyPair(int32_t, TEncKeyOut& PublicKey, TEncKeyOut& PrivateKey, int32_t) {
  PrivateKey.reset();
  PublicKey = MakeRandomKey(eaAES, 32);
  return PublicKey != nullptr;
}

int32_t TAESskEncryptor::Encrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  return WholeBuffer(DestData, SourceData, Size, Key, true);
}

int32_t TAESskEncryptor::Decrypt(TEncBlock& DestData, const void* SourceData, uint32_t Size, const TEncKey& Key) {
  return WholeBuffer(DestData, SourceData, Size, Key, false);
}

void TAESskEncryptor::AsyncEncrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) {
  throw std::runtime_error("TAESskEncryptor.AsyncEncrypt is not implemented");
}

void TAESskEncryptor::AsyncDecrypt(TEncBlock&, const void*, uint32_t, const TEncKey&) {
  throw std::runtime_error("TAESskEncryptor.AsyncDecrypt is not implemented");
}

}  // namespace pvpad
