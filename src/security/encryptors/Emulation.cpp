/*
 * Emulates an encrypting signature pad. TVGV3EmulationBiodata holds one signature's data key,
 * document hashes, public key 1 and device key pair; TVGV3Emulation adds encrypted pen frames and
 * a high-resolution bitmap of the record. GetEncryptedAesKey needs GenerateAESKey and
 * SetPreliminaryDocumentHash first: it encrypts the random data key with block AES under that
 * hash, then with public key 1's RSA. GetSignedDocHash needs SetFinalDocumentHash first and signs
 * it with the device key. The device key and certificate come from the key generator in the base
 * class and from key-pair storage in the derived one. The entry points take FLock, and the Locked
 * helpers expect it held.
 */
#include "security/encryptors/Emulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PublicKey1Settings.h"
#include "base/Helpers.h"
#include "base/Log.h"
#include "base/Profiler.h"
#include "base/ShortString.h"
#include "base/ResourceOverrides.h"
#include "platform/FileIo.h"
#include "record/BioDataDrawer.h"
#include "security/crypto/Aes.h"
#include "security/encryptors/AdobeKeyGen.h"
#include "security/encryptors/Encryptors.h"
#include "security/encryptors/KeyPairStorage.h"
#include "security/encryptors/OpenSsl.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

constexpr char kPrivateKey2Annotation[] =
    "This key was generated automatically by Pennavox signature device driver.";
// SHA-256 length: each document hash is used only when it is exactly this long.
constexpr size_t kDocumentHashSize = 32;
constexpr size_t kDataKeySize = 32;
// A certificate file of some kilobytes; anything far larger is no key.
constexpr size_t kPublicKey1FileMax = 64 * 1024;
constexpr size_t kFramesPerBlock = 2;
using crypto::kBlockSize;
// Two frames share one AES block, so each frame packs into 16 / 2 = 8 bytes, four 16-bit words.
constexpr size_t kFrameBytes = kBlockSize / kFramesPerBlock;

// A frame's half of a block: LineNumber, x, y, z, the low 16 bits of each,
// low byte first, as the encrypted pads' pen reports lay them out.
inline void PackFrame(const TDataFrameEx& f, uint8_t* p) {
  // LineNumber 1 and x 0x1234 give the bytes 01 00 34 12, then y and z. Bits above 16 in any field
  // are dropped.
  const uint64_t v = uint64_t(f.LineNumber & 0xFFFF) | uint64_t(f.x & 0xFFFF) << 16 |
                     uint64_t(f.y & 0xFFFF) << 32 | uint64_t(f.z & 0xFFFF) << 48;
  // On a little-endian host the value's memory is already in wire order; otherwise the bytes are
  // written one at a time.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (size_t k = 0; k < sizeof v; ++k) p[k] = uint8_t(v >> (8 * k));
  }
}

inline void UnpackFrame(const uint8_t* p, TDataFrameEx& f) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (size_t k = 0; k < sizeof v; ++k) v |= uint64_t(p[k]) << (8 * k);
  }
  // Each field gets back only its 16 bits, zero-extended.
  f.LineNumber = uint32_t(v & 0xFFFF);
  f.x = uint32_t((v >> 16) & 0xFFFF);
  f.y = uint32_t((v >> 32) & 0xFFFF);
  f.z = uint32_t(v >> 48);
}

// The SSE2 helpers read and write x, y, z and FrameNumber as one 16-byte vector at the frame's
// start, so they depend on exactly these offsets.
static_assert(offsetof(TDataFrameEx, x) == 0 && offsetof(TDataFrameEx, y) == 4 && offsetof(TDataFrameEx, z) == 8 &&
              offsetof(TDataFrameEx, FrameNumber) == 12 && offsetof(TDataFrameEx, LineNumber) == 16 &&
              sizeof(TDataFrameEx) == 24);

#if defined(__SSE2__)
// [LineNumber, x, y, z] of a frame, each sign-extended from its low 16 bits,
// so that a signed pack keeps exactly those bits.
inline __m128i FrameWords(const TDataFrameEx& f) {
  // Loads x, y, z and FrameNumber, then shifts up one 32-bit lane. That drops FrameNumber and
  // leaves lane 0 zero for LineNumber.
  const __m128i xyz = _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&f)), 4);
  const __m128i words = _mm_or_si128(xyz, _mm_cvtsi32_si128(int(f.LineNumber)));
  // Shifting left then arithmetically right by 16 sign-extends the low 16 bits, so the saturating
  // pack keeps them: 0xFFFF becomes -1 and packs back to 0xFFFF.
  return _mm_srai_epi32(_mm_slli_epi32(words, 16), 16);
}

// A block half's four words [LineNumber, x, y, z] into a frame; FrameNumber
// and timeCode kept.
inline void StoreFrameWords(__m128i words, TDataFrameEx& f) {
  __m128i* at = reinterpret_cast<__m128i*>(&f);
  // Only lane 3, FrameNumber, survives the mask.
  const __m128i keep = _mm_and_si128(_mm_loadu_si128(at), _mm_set_epi32(-1, 0, 0, 0));
  // Shifting down one lane puts x, y and z back at offsets 0, 4 and 8, beside the kept
  // FrameNumber.
  _mm_storeu_si128(at, _mm_or_si128(keep, _mm_srli_si128(words, 4)));
  f.LineNumber = uint32_t(_mm_cvtsi128_si32(words));
}
#endif

// Frames [0, count), count even, into count / 2 blocks at out.
void PackFrames(const TDataFrameEx* frames, size_t count, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // The pack places frame i's four words in the low 8 bytes and frame i + 1's in the high 8, the
  // same layout PackFrame writes.
  for (; i + 1 < count; i += 2, out += kBlockSize)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(FrameWords(frames[i]), FrameWords(frames[i + 1])));
#endif
  // With SSE2 and an even count this finds nothing left; otherwise it packs every frame.
  for (; i < count; ++i, out += kFrameBytes) PackFrame(frames[i], out);
}

// The blocks at in back into frames [0, count), count even.
void UnpackFrames(const uint8_t* in, size_t count, TDataFrameEx* frames) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 1 < count; i += 2, in += kBlockSize) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Zero-extending the 16-bit words matches the masks in UnpackFrame, so both paths give the
    // same frames.
    StoreFrameWords(_mm_unpacklo_epi16(block, zero), frames[i]);
    StoreFrameWords(_mm_unpackhi_epi16(block, zero), frames[i + 1]);
  }
#endif
  for (; i < count; ++i, in += kFrameBytes) UnpackFrame(in, frames[i]);
}

// New frames go through pack, encrypt and unpack a chunk at a time, which
// stays in the first-level cache.
constexpr size_t kChunkFrames = 512;

// The enciphered public-key-1 certificate: the host's, else the file beside
// the library, else the built-in resource.
std::string PublicKey1Source(bool& enciphered) {
  // Data supplied by the host is taken as plain PEM; only the file and the resource are
  // enciphered.
  enciphered = false;
  {
    auto& g = Globals();
    std::scoped_lock hold(g.ValueLock);
    if (!g.EmulationKeyData.empty()) return g.EmulationKeyData;
  }
  enciphered = true;
  const std::string file = GetLibraryFolder() + "/" + kPublicKey1FileName;
  std::string data, reason;
  // The size cap refuses oversized files. A file that cannot be opened falls through silently; any
  // other failure is logged, then the resource is used.
  if (platform::ReadRegularFile(file, kPublicKey1FileMax, data, &reason)) return data;
  if (reason != "cannot be opened") Log("TVGV3Emulation.LoadPublicKey1: " + file + " " + reason + "; not used.");
  return GetRawResource(kPublicKey1Resource);
}

}  // namespace

// ---- TVGV3EmulationBiodata ---------------------------------------------------

TVGV3EmulationBiodata::TVGV3EmulationBiodata(const std::string& SignerOverride)
    : FOpenSslInitialized(InitOpenSsl()),
      FSignerOverride(SignerOverride),
      FAESEnc(std::make_unique<TBlockAESEncryptor>()) {}

// Destroy may already have run from TVGV3Emulation's destructor; the flag keeps it from running
// twice.
TVGV3EmulationBiodata::~TVGV3EmulationBiodata() {
  if (!FDestroyed) Destroy();
}

void TVGV3EmulationBiodata::Destroy() {
  FDestroyed = true;
  Log("TVGV3EmulationBiodata.Destroy: entering.");
  {
    std::scoped_lock hold(FLock);
    // Keys and hashes are cleared before the encryptor and the parameters are released.
    ResetLocked();
    FAESEnc.reset();
    FPSP.reset();
  }
  Log("TVGV3EmulationBiodata.Destroy: exiting.");
}

void TVGV3EmulationBiodata::Reset() {
  std::scoped_lock hold(FLock);
  ResetLocked();
}

void TVGV3EmulationBiodata::ResetLocked() {
  Log("TVGV3EmulationBiodata.Reset: entering.");
  // The new start time becomes the certificate time stamp of any device pair built after this
  // reset.
  FSignatureStartTime = platform::Now();
  FDeviceCertificate.clear();
  FPreliminaryDocumentHash.clear();
  FFinalDocumentHash.clear();
  FPublicKey1Data.clear();
  FPublicKey1.reset();
  FPrivateKey2.reset();
  FAESKeyRandom.reset();
  // The data key is gone, so DataKeyChanged drops everything encrypted under it.
  DataKeyChanged();
  // The RSA-wrapped key is wiped before it is cleared.
  WipeBytes(FAESKeyRandomEncrypted.data(), FAESKeyRandomEncrypted.size());
  FAESKeyRandomEncrypted.clear();
  FFinalDocumentHashEncrypted.clear();
  Log("TVGV3EmulationBiodata.Reset: exiting.");
}

void TVGV3EmulationBiodata::SetEmulationData(const TParamStrParser& PSP, const std::string& DeviceName) {
  std::scoped_lock hold(FLock);
  // A clone is kept, so the caller's parser may change or go away.
  FPSP = PSP.Clone();
  FDeviceName = DeviceName;
}

bool TVGV3EmulationBiodata::GenerateAESKey() {
  std::scoped_lock hold(FLock);
  // The old key is dropped before the attempt, so a failure leaves no data key at all.
  FAESKeyRandom.reset();
  DataKeyChanged();
  if (!FAESEnc) return false;
  TEncKeyOut key, unused;
  // The key must be exactly 32 bytes to serve as an AES-256 data key.
  if (!FAESEnc->GetKeyPair(int32_t(kDataKeySize), key, unused) || !key || key->Data1Size() != kDataKeySize)
    return false;
  key->KeyType = ektPublic;
  key->Algorithm = eaBlockAES;
  key->Purpose = ekpBiodata;
  // 32 bytes * 8 = 256 bits.
  key->Size = kDataKeySize * 8;
  FAESKeyRandom = std::move(key);
  return true;
}

bool TVGV3EmulationBiodata::SetPreliminaryDocumentHash(const uint8_t* Hash, uint8_t Size) {
  std::scoped_lock hold(FLock);
  // A null Hash stores an empty string. Only the consumers check the length against 32.
  FPreliminaryDocumentHash.assign(reinterpret_cast<const char*>(Hash), Hash ? Size : 0);
  return true;
}

bool TVGV3EmulationBiodata::SetFinalDocumentHash(const uint8_t* Hash, uint8_t Size) {
  std::scoped_lock hold(FLock);
  FFinalDocumentHash.assign(reinterpret_cast<const char*>(Hash), Hash ? Size : 0);
  return true;
}

bool TVGV3EmulationBiodata::LoadPublicKey1() {
  // Both are cleared first, so any failure below leaves no public key 1.
  FPublicKey1Data.clear();
  FPublicKey1.reset();
  if (!FOpenSslInitialized || !IsOpenSslLoaded()) return false;
  bool enciphered = false;
  std::string source = PublicKey1Source(enciphered);
  if (source.empty()) return false;
  if (enciphered) {
    // The file and the resource are deciphered with the generated key text before being parsed as
    // PEM.
    const std::string keyText(generated::kPublicKey1KeyText, generated::kPublicKey1KeyTextLength);
    std::string plain;
    if (!AESskDecryptString({}, keyText, source, plain)) return false;
    source = std::move(plain);
  }
  FPublicKey1Data = std::move(source);
  const TOpenSslApi& ssl = OpenSsl();
  // Reading stops when the loaded library lacks an entry point for the certificate.
  if (!ssl.PEM_read_bio_X509 || !ssl.X509_get_pubkey || !ssl.EVP_PKEY_get1_RSA) return false;
  ClearOpenSslErrors();
  // The memory BIO reads FPublicKey1Data in place, so that string must not change while in is
  // alive.
  TBioPtr in(ssl.BIO_new_mem_buf(FPublicKey1Data.data(), int(FPublicKey1Data.size())));
  if (!in) return false;
  TX509Ptr certificate(ssl.PEM_read_bio_X509(in.get(), nullptr, RefusePemPassword, nullptr));
  if (!certificate) {
    LogOpenSslError("TVGV3Emulation.LoadPublicKey1: no certificate.");
    return false;
  }
  TEvpPkeyPtr key(ssl.X509_get_pubkey(certificate.get()));
  // The certificate is freed once the key is taken out; key holds its own reference.
  certificate.reset();
  // Only an RSA key serves; get1_RSA answers null for any other kind.
  TRsaPtr rsa(key ? ssl.EVP_PKEY_get1_RSA(key.get()) : nullptr);
  if (!rsa) {
    ClearOpenSslErrors();
    return false;
  }
  TBioPtr out(ssl.BIO_new(ssl.BIO_s_mem()));
  // Written as a PKCS#1 RSA public-key PEM, the text FromOpenSslString reads.
  if (!out || ssl.PEM_write_bio_RSAPublicKey(out.get(), rsa.get()) != 1) return false;
  auto made = std::make_unique<TEncKey>();
  if (!made->FromOpenSslString(BioMemString(out.get()), ektPublic)) return false;
  made->Purpose = ekpBiodata;
  FPublicKey1 = std::move(made);
  return true;
}

// Loads on first use and keeps the key until a reset; a failed load is tried again on the next
// call.
bool TVGV3EmulationBiodata::GetPublicKey1() { return FPublicKey1 || LoadPublicKey1(); }

const void* TVGV3EmulationBiodata::GetEncryptedAesKey(int32_t& outLen) {
  std::scoped_lock hold(FLock);
  outLen = 0;
  // Needs an RSA public key 1, a 32-byte preliminary hash and a data key; otherwise the reason is
  // logged and null returned.
  const bool havePublicKey = GetPublicKey1();
  if (!havePublicKey || FPublicKey1->Algorithm != eaRsaOpenSsl ||
      FPreliminaryDocumentHash.size() != kDocumentHashSize || !FAESKeyRandom) {
    Log("TVGV3Emulation.GetEncryptedAesKey: initial condition is false.");
    Log("TVGV3Emulation.GetEncryptedAesKey: PublicKey1 = " + PointerText(FPublicKey1.get()));
    return nullptr;
  }
  TEncBlock wrapped;
  std::string algorithm = "BlockAES";
  // First layer: the 32-byte data key, two AES blocks, encrypted by block AES with the 32-byte
  // preliminary hash as its key.
  const int32_t wrappedLength = EncryptBufferByName(wrapped, FAESKeyRandom->Data1(), FAESKeyRandom->Data1Size(), {},
                                                    FPreliminaryDocumentHash, algorithm);
  if (wrappedLength <= 0 || !wrapped) {
    Log("TVGV3Emulation.GetEncryptedAesKey: encrypted aes hash is missing.");
    return nullptr;
  }
  TEncBlock encrypted;
  int32_t length = 0;
  // Second layer: RSA under public key 1. If no encryptor is created, length stays 0.
  if (auto rsa = CreateRsaEncryptor({}, eaRsaOpenSsl))
    length = rsa->Encrypt(encrypted, wrapped.get(), uint32_t(wrappedLength), *FPublicKey1);
  // The AES-wrapped key is wiped whether or not the RSA step worked.
  WipeBytes(wrapped.get(), size_t(wrappedLength));
  if (length <= 0 || !encrypted) {
    Log("TVGV3Emulation.GetEncryptedAesKey: encrypted aes key is missing.");
    return nullptr;
  }
  // Kept in the object, so the returned pointer stays valid until the next call or reset.
  FAESKeyRandomEncrypted.assign(reinterpret_cast<const char*>(encrypted.get()), size_t(length));
  outLen = length;
  return FAESKeyRandomEncrypted.data();
}

const void* TVGV3EmulationBiodata::GetSignedDocHash(int32_t& status, int32_t& outLen) {
  std::scoped_lock hold(FLock);
  outLen = 0;
  const void* result = nullptr;
  // The key is fetched first, so a cancelled password prompt yields the cancelled status instead
  // of the key error.
  TSignProcessResult r = GetPrivateKey2Locked();
  if (!FPrivateKey2 || FPrivateKey2->Algorithm != eaRsaOpenSsl || FFinalDocumentHash.size() != kDocumentHashSize) {
    Log("TVGV3Emulation.GetSignedDocHash: initial condition is wrong.");
    if (r != sprCancelled) r = sprError;
  } else {
    // The SHA-256 DigestInfo prefix followed by the 32-byte hash goes to the RSA encryptor with
    // the device's private key.
    std::string digestInfo(reinterpret_cast<const char*>(kSha256DigestInfoPrefix), sizeof kSha256DigestInfoPrefix);
    digestInfo += FFinalDocumentHash;
    TEncBlock signature;
    int32_t length = 0;
    if (auto rsa = CreateRsaEncryptor({}, eaRsaOpenSsl))
      length = rsa->Encrypt(signature, digestInfo.data(), uint32_t(digestInfo.size()), *FPrivateKey2);
    if (length > 0 && signature) {
      FFinalDocumentHashEncrypted.assign(reinterpret_cast<const char*>(signature.get()), size_t(length));
      outLen = length;
      status = kEmulationStatusSigned;
      result = FFinalDocumentHashEncrypted.data();
    } else {
      // When the key was fine but signing fails, status is left as the caller set it and null is
      // returned.
      Log("TVGV3Emulation.GetSignedDocHash: signed doc hash is missing.");
    }
  }
  // A key error or a cancel overrides any status written above.
  if (r == sprError) status = kEmulationStatusKeyError;
  if (r == sprCancelled) status = kEmulationStatusCancelled;
  return result;
}

const void* TVGV3EmulationBiodata::GetDeviceCertificate(int32_t& outLen) {
  std::scoped_lock hold(FLock);
  // Through the device key, so certificate and signing key are one pair.
  (void)GetPrivateKey2Locked();
  if (FDeviceCertificate.empty()) {
    outLen = 0;
    return nullptr;
  }
  outLen = int32_t(FDeviceCertificate.size());
  return FDeviceCertificate.data();
}

TSignProcessResult TVGV3EmulationBiodata::GetPrivateKey2(const TEncKey*& Key) {
  std::scoped_lock hold(FLock);
  const TSignProcessResult r = GetPrivateKey2Locked();
  // Key points into this object and stays valid until a reset or a new key replaces it.
  Key = r == sprOk ? FPrivateKey2.get() : nullptr;
  return r;
}

// In this class the device pair comes only from BuildAllKeys and the key generator.
TSignProcessResult TVGV3EmulationBiodata::GetPrivateKey2Locked() { return BuildAllKeys(); }

bool TVGV3EmulationBiodata::SetPrivateKey2Pem(const std::string& Pem) {
  FPrivateKey2.reset();
  if (!FOpenSslInitialized || !IsOpenSslLoaded()) return false;
  auto key = std::make_unique<TEncKey>();
  // A key that parses but reports a Size below 1 is refused.
  if (!key->FromOpenSslString(Pem, ektPrivate) || key->Size < 1) return false;
  key->Purpose = ekpHash;
  key->Annotation = kPrivateKey2Annotation;
  FPrivateKey2 = std::move(key);
  return true;
}

TSignProcessResult TVGV3EmulationBiodata::BuildAllKeys() {
  ProfilerScope profile("TVGV3EmulationBiodata.BuildAllKeys");
  // ResetLocked leaves FBuildKeyPairCalled set. After the first attempt, a later call with no key
  // returns sprError without generating again.
  if (FPrivateKey2) return sprOk;
  if (!FBuildKeyPairCalled) {
    FBuildKeyPairCalled = true;
    std::string certificate, privateKey;
    if (BuildKeyPair(FSignatureStartTime, certificate, privateKey)) {
      const bool keyMade = SetPrivateKey2Pem(privateKey);
      // The PEM copy of the private key is wiped whether or not it parsed.
      WipeBytes(privateKey.data(), privateKey.size());
      if (keyMade) {
        FDeviceCertificate = std::move(certificate);
        return sprOk;
      }
    }
  }
  return sprError;
}

bool TVGV3EmulationBiodata::BuildKeyPair(const platform::LocalTime& CertTimeStamp, std::string& DeviceCert,
                                         std::string& PrivateKey) {
  Log("TVGV3EmulationBiodata.BuildKeyPair: entering.");
  bool result = false;
  if (!FPSP) {
    Log("TVGV3EmulationBiodata.BuildKeyPair: FPSP is not assigned.");
  } else if (std::shared_ptr<TAdobeKeyGen> generator = GetAdobeKeyGen();
             generator &&
             generator->GenerateDeviceKeyPair(*FPSP, FDeviceName, 0, std::string(), CertTimeStamp, FSignerOverride)) {
    DeviceCert = generator->PublicKey();
    PrivateKey = generator->PrivateKey();
    result = true;
  }
  Log("TVGV3EmulationBiodata.BuildKeyPair: exiting.");
  return result;
}

// ---- TVGV3Emulation ----------------------------------------------------------

TVGV3Emulation::TVGV3Emulation() : TVGV3EmulationBiodata(std::string()) {}

// The bitmap is dropped under the lock, then Destroy clears the keys and the encrypted frames.
TVGV3Emulation::~TVGV3Emulation() {
  {
    std::scoped_lock hold(FLock);
    FHighResBitmap.reset();
  }
  Destroy();
}

void TVGV3Emulation::ResetLocked() {
  Log("TVGV3Emulation.Reset: entering.");
  TVGV3EmulationBiodata::ResetLocked();
  Log("TVGV3Emulation.Reset: step 1.");
  ClearBioDataLocked();
  Log("TVGV3Emulation.Reset: step 2.");
  FHighResBitmap.reset();
  FHighResBitmapFrames = 0;
  Log("TVGV3Emulation.Reset: exiting.");
}

void TVGV3Emulation::ClearBioData() {
  std::scoped_lock hold(FLock);
  ClearBioDataLocked();
}

void TVGV3Emulation::DataKeyChanged() {
  // A new or dropped data key invalidates the schedule and every pair encrypted under the old key.
  FDataKeySchedule.Clear();
  ClearBioDataLocked();
}

void TVGV3Emulation::ClearBioDataLocked() {
  FEncryptedFramesCount = 0;
  FEncryptedPairs.clear();
}

TSignProcessResult TVGV3Emulation::GetPrivateKey2Locked() {
  if (FPrivateKey2) return sprOk;
  if (!FPSP) {
    Log("TVGV3Emulation.GetPrivateKey2: FPSP is not assigned.");
    return sprError;
  }
  TKeyPairStorageId id;
  // The storage is chosen by the device's UniqueID and the driver options.
  FillKeyPairStorageId(id, FPSP->Params.UniqueID);
  std::unique_ptr<TKeyPairStorageBase> storage = CreateKeyPairStorage(&id, Globals().DriverOptions.load());
  std::string certificate, privateKey;
  TSignProcessResult r = storage->ReadKeyPair(certificate, privateKey);
  // Only a read error leads to building a new pair; a cancelled password prompt is passed back
  // unchanged.
  if (r == sprError) r = storage->BuildKeyPair(*FPSP, FDeviceName, FSignatureStartTime, certificate, privateKey);
  if (r == sprOk) {
    if (!SetPrivateKey2Pem(privateKey))
      r = sprError;
    else
      FDeviceCertificate = std::move(certificate);
  }
  // The private-key PEM is wiped on every path.
  WipeBytes(privateKey.data(), privateKey.size());
  return r;
}

bool TVGV3Emulation::EncryptBioData(TFramesEx& Frames) {
  std::scoped_lock hold(FLock);
  if (!FAESKeyRandom) {
    // Without a data key the frames are cleared, so the caller never gets unencrypted frames back
    // as if encrypted.
    Frames.clear();
    return false;
  }
  if (!FDataKeySchedule.Ready()) {
    try {
      FDataKeySchedule.Prepare(*FAESKeyRandom, true);
    } catch (const std::exception&) {
      Frames.clear();
      return false;
    }
  }
  // The largest even count: 7 frames give 6.
  const size_t complete = Frames.size() / kFramesPerBlock * kFramesPerBlock;
  // A new record (cleared, or fewer frames than before) starts over.
  if (FEncryptedFramesCount > complete) ClearBioDataLocked();
  // A zero partner for an odd last frame, in this copy only: the frame is
  // encrypted again with its real partner once that comes.
  if (Frames.size() != complete) Frames.push_back(TDataFrameEx{});
  const size_t first = FEncryptedFramesCount;
  const size_t total = Frames.size();
  // The new pairs behind the ones kept, encrypted in place.
  FEncryptedPairs.resize(total * kFrameBytes);
  TDataFrameEx* frames = Frames.data();
  uint8_t* pairs = FEncryptedPairs.data();
  // Pairs encrypted in earlier calls are not encrypted again; their stored ciphertext is unpacked
  // into the leading frames.
  UnpackFrames(pairs, first, frames);
  // first is even and the chunk size is even, so every chunk holds whole pairs.
  for (size_t i = first; i < total; i += kChunkFrames) {
    const size_t n = std::min(kChunkFrames, total - i);
    uint8_t* p = pairs + i * kFrameBytes;
    PackFrames(frames + i, n, p);
    // Encrypted in place: n is even, so n * 8 bytes is a whole number of 16-byte blocks.
    if (!FDataKeySchedule.Crypt(p, uint32_t(n * kFrameBytes), p, true)) {
      // On failure the store is cut back to the pairs from earlier calls, and the frames are
      // cleared.
      FEncryptedPairs.resize(first * kFrameBytes);
      Frames.clear();
      return false;
    }
    UnpackFrames(p, n, frames + i);
  }
  // With 4 frames kept and 7 given, total is 8 and frames 4 to 7 are encrypted. Only 6 * 8 = 48
  // bytes are kept, so frame 6, paired with the zero frame, is encrypted again next time with
  // frame 7.
  FEncryptedPairs.resize(complete * kFrameBytes);
  FEncryptedFramesCount = uint32_t(complete);
  return true;
}

std::optional<size_t> TVGV3Emulation::HighResBitmapFrames() const {
  std::scoped_lock hold(FLock);
  if (!FHighResBitmap) return std::nullopt;
  return FHighResBitmapFrames;
}

void TVGV3Emulation::DrawHighResBitmap(std::unique_ptr<TBioData> Record, uint32_t Color) {
  std::scoped_lock hold(FLock);
  FHighResBitmap.reset();
  FHighResBitmapFrames = 0;
  if (!Record || Record->InputFrames.empty()) return;
  const TSensorSize& box = Record->SensorSize;
  // The int32_t casts before subtracting let MaxX below MinX give a negative width, which the
  // check below refuses.
  const int32_t width = int32_t(std::trunc((int32_t(box.MaxX) - int32_t(box.MinX)) / kHighResUnitsPerPixel));
  const int32_t height = int32_t(std::trunc((int32_t(box.MaxY) - int32_t(box.MinY)) / kHighResUnitsPerPixel));
  LogFormat("TVGV3Emulation.DrawHighResBitmap: Width = %d, height = %d", width, height);
  if (width < 1 || height < 1 || width > kHighResMaxSide || height > kHighResMaxSide) {
    LogFormat("TVGV3Emulation.DrawHighResBitmap: a side outside 1..%d; no bitmap.", kHighResMaxSide);
    return;
  }
  auto bitmap = std::make_unique<TBitmap>(width, height, 24);
  // A white background: every byte of each 24-bit row is 0xFF.
  for (int y = 0; y < height; ++y) std::memset(bitmap->Row(y), 0xFF, size_t(bitmap->Stride()));
  // Record, owned here, is scaled in place into the bitmap's pixel rectangle before drawing.
  Record->Fit({0, 0, width - 1, height - 1}, 0);
  TBioDataDrawerSmooth drawer(*Record, Color);
  drawer.Draw(*bitmap, {0, 0, width, height}, false);
  // The frame count tells callers which record length the bitmap shows.
  FHighResBitmapFrames = Record->InputFrames.size();
  FHighResBitmap = std::move(bitmap);
}

std::optional<TBitmap> TVGV3Emulation::HighResBitmap() const {
  std::scoped_lock hold(FLock);
  if (!FHighResBitmap) return std::nullopt;
  // A copy is returned, so the caller's bitmap is unaffected by later redraws or resets.
  return *FHighResBitmap;
}

}  // namespace pvpad
