/*
 * Makes a device key and its certificate. A 2048-bit RSA key, made ahead of time or on demand,
 * goes into an X.509 v3 certificate that the root key signs with SHA-256 under the root
 * certificate's name. The object keeps the DER certificate and the PEM private key. Library calls
 * go through the OpenSSL function table, checked before use. Validity dates move by whole days
 * through a civil-calendar day count. The common name comes from the device identifiers or an
 * override. One shared generator lives while anyone holds it, and the key text is wiped whenever
 * it is replaced or dropped.
 */
#include "security/encryptors/AdobeKeyGen.h"

#include <cstdio>

#include "CertSettings.h"  // generated from the build settings
#include "base/FileLog.h"
#include "platform/Codepage.h"
#include "security/encryptors/RootKeysProvider.h"
#include "security/keys/EncKey.h"

namespace pvpad {
namespace {

constexpr char kCertCountry[] = "DE";
constexpr char kCertOrganisation[] = "Pennavox GmbH";
constexpr int kDeviceKeyBits = 2048;
constexpr unsigned long kDeviceKeyExponent = 65537;

void KeyGenLog(const std::string& text) { GetFileLog().AddLine("TAdobeKeyGen.GenerateDeviceKeyPair: " + text); }

// Public exponent 65537. e is freed on every path, and on any failure the half-made key is
// released, so the caller gets an empty pointer.
TRsaPtr GenerateRsaKey() {
  const TOpenSslApi& ssl = OpenSsl();
  TRsaPtr rsa(ssl.RSA_new());
  BIGNUM* e = ssl.BN_new();
  bool ok = rsa && e && ssl.BN_set_word(e, kDeviceKeyExponent) == 1 &&
            ssl.RSA_generate_key_ex(rsa.get(), kDeviceKeyBits, e, nullptr) == 1;
  if (e) ssl.BN_free(e);
  if (!ok) rsa.reset();
  return rsa;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February are counted as the end of the previous year, so the leap day is a year's
  // last day. For month 1, day 1, doy is (153 * 10 + 2) / 5 = 306.
  y -= m <= 2;
  // Eras are 400-year cycles of 146097 days. The y - 399 keeps the division rounding down for
  // negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 puts the epoch of the comment above at day 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year of era, with corrections for the 4-, 100- and 400-year rules. For z = 0: doe 135080, yoe
  // 369, doy 306, mp 10, which gives day 1 and month 1 of the epoch year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

// 63 random bits, positive and non-zero: RFC 5280's serial from a strong source.
bool RandomSerial(int64_t& serial) {
  const TOpenSslApi& ssl = OpenSsl();
  if (!ssl.RAND_bytes) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char bytes[8] = {};
    if (ssl.RAND_bytes(bytes, sizeof bytes) != 1) return false;
    uint64_t v = 0;
    for (unsigned char b : bytes) v = (v << 8) | b;
    // The top bit is cleared so the value stays positive as int64_t. A zero draw is retried up to
    // 8 times, and a failing RAND_bytes ends the attempt at once.
    v &= 0x7FFFFFFFFFFFFFFFULL;
    if (v != 0) {
      serial = int64_t(v);
      return true;
    }
  }
  return false;
}

bool AddNameEntry(X509_NAME* name, const char* field, const std::string& ansi) {
  // Windows-1252 in, UTF-8 into the certificate.
  const std::string utf8 = platform::AnsiToUtf8(ansi);
  // The -1 appends after the entries already there, so call order sets the order of the name
  // fields.
  return OpenSsl().X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                              reinterpret_cast<const unsigned char*>(utf8.data()),
                                              int(utf8.size()), -1, 0) == 1;
}

bool AddExtension(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
  const TOpenSslApi& ssl = OpenSsl();
  // The context supplies issuer and subject for values such as "hash" and "keyid". The certificate
  // keeps its own copy, so the local extension is freed either way.
  X509_EXTENSION* ext = ssl.X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = ssl.X509_add_ext(cert, ext, -1) == 1;
  ssl.X509_EXTENSION_free(ext);
  return ok;
}

bool CertificateApiPresent(const TOpenSslApi& ssl) {
  // The certificate functions are checked up front, so a library lacking one is refused before a
  // key is taken.
  return ssl.X509_new && ssl.X509_free && ssl.X509_set_version && ssl.X509_get_serialNumber &&
         ssl.ASN1_INTEGER_set_int64 && ssl.X509_getm_notBefore && ssl.X509_getm_notAfter &&
         ssl.ASN1_TIME_set_string_X509 && ssl.X509_get_subject_name && ssl.X509_set_issuer_name &&
         ssl.X509_NAME_add_entry_by_txt && ssl.X509_set_pubkey && ssl.EVP_PKEY_new && ssl.EVP_PKEY_free &&
         ssl.EVP_PKEY_set1_RSA && ssl.X509V3_set_ctx && ssl.X509V3_EXT_conf_nid && ssl.X509_add_ext &&
         ssl.X509_EXTENSION_free && ssl.X509_sign && ssl.EVP_sha256 && ssl.i2d_X509_bio && ssl.RAND_bytes;
}

}  // namespace

std::string DeviceCommonName(const std::string& UniqueID, uint32_t HddId, const std::string& UserName,
                             const std::string& SignerOverride) {
  std::string name;
  // A set override replaces the built name. Either is cut to kCommonNameMaxLength bytes, and the
  // wording depends on whether UniqueID is empty.
  if (!SignerOverride.empty()) {
    name = SignerOverride;
  } else {
    const std::string pc = std::to_string(HddId);
    name = UniqueID.empty() ? "Pad w/o S/N on HDD " + pc + " owned by " + UserName
                            : "Pad S/N " + UniqueID + " PC-ID " + pc + " of " + UserName;
  }
  if (name.size() > kCommonNameMaxLength) name.resize(kCommonNameMaxLength);
  return name;
}

std::string CertificateTimeText(const platform::LocalTime& utc, int days) {
  int year = 0, month = 0, day = 0;
  // Going through the day count rolls over month ends, year ends and leap days. The time of day is
  // kept, and the text has a four-digit year and a trailing Z.
  CivilFromDays(DaysFromCivil(utc.year, utc.month, utc.day) + days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, month, day, utc.hour, utc.minute, utc.second);
  return text;
}

TAdobeKeyGen::~TAdobeKeyGen() { WipeBytes(FPrivateKey.data(), FPrivateKey.size()); }

TRsaPtr TAdobeKeyGen::TakeDeviceKey() {
  // Under FGenerateCS, a key made ahead of time is moved out to the caller, or one is made now if
  // none is held.
  std::scoped_lock hold(FGenerateCS);
  if (!FPreGeneratedPRSA) FPreGeneratedPRSA = GenerateRsaKey();
  return std::move(FPreGeneratedPRSA);
}

bool TAdobeKeyGen::GenerateDeviceKeyPair(const TParamStrParser& PSP, const std::string& /*DeviceName*/,
                                         uint32_t HddId, const std::string& UserName,
                                         const platform::LocalTime& CertTimeStamp,
                                         const std::string& SignerOverride) {
  if (!IsOpenSslLoaded()) return false;
  const TOpenSslApi& ssl = OpenSsl();
  if (!CertificateApiPresent(ssl)) {
    KeyGenLog("the OpenSSL library lacks a certificate function.");
    return false;
  }
  // The checks and the serial come before the key is taken, so these failures keep a pre-generated
  // key for a later call.
  int64_t serial = 0;
  if (!RandomSerial(serial)) {
    KeyGenLog("RAND_bytes failed.");
    return false;
  }
  const std::string commonName = DeviceCommonName(PSP.Params.UniqueID, HddId, UserName, SignerOverride);
  // From here on, any failure drops the key that was taken.
  TRsaPtr deviceKey = TakeDeviceKey();
  if (!deviceKey) {
    KeyGenLog("GeneratePair failed.");
    return false;
  }
  platform::LocalTime utc{};
  // The certificate times are built from the UTC form of the stamp.
  if (!platform::LocalToUtc(CertTimeStamp, utc)) {
    KeyGenLog("the time stamp has no UTC form.");
    return false;
  }
  TX509Ptr root = GetRootKeysProvider().GetRootCertificate();
  if (!root) {
    KeyGenLog("Load rootCertificate failed.");
    return false;
  }
  TRsaPtr rootKey = GetRootKeysProvider().GetPrivateKey();
  if (!rootKey) {
    KeyGenLog("Load privateKey failed.");
    return false;
  }

  TX509Ptr cert(ssl.X509_new());
  TEvpPkeyPtr devicePkey(ssl.EVP_PKEY_new());
  TEvpPkeyPtr rootPkey(ssl.EVP_PKEY_new());
  // set1 adds a reference to each RSA key, so the EVP wrappers and the RSA pointers are released
  // independently.
  if (!cert || !devicePkey || !rootPkey || ssl.EVP_PKEY_set1_RSA(devicePkey.get(), deviceKey.get()) != 1 ||
      ssl.EVP_PKEY_set1_RSA(rootPkey.get(), rootKey.get()) != 1) {
    LogOpenSslError("TAdobeKeyGen.GenerateDeviceKeyPair: key objects failed.");
    return false;
  }
  // From 2050 on the times are GeneralizedTime, so a not-after past 2049
  // never reads as a year of the last century.
  const std::string notBefore = CertificateTimeText(utc, 0);
  const std::string notAfter = CertificateTimeText(utc, kDeviceCertificateDays);
  X509_NAME* subject = ssl.X509_get_subject_name(cert.get());
  // Version value 2 is X.509 v3. The issuer is the root's subject, and the subject fields go in
  // the order written.
  bool ok = ssl.X509_set_version(cert.get(), 2) == 1 &&
            ssl.ASN1_INTEGER_set_int64(ssl.X509_get_serialNumber(cert.get()), serial) == 1 &&
            ssl.ASN1_TIME_set_string_X509(ssl.X509_getm_notBefore(cert.get()), notBefore.c_str()) == 1 &&
            ssl.ASN1_TIME_set_string_X509(ssl.X509_getm_notAfter(cert.get()), notAfter.c_str()) == 1 &&
            ssl.X509_set_issuer_name(cert.get(), ssl.X509_get_subject_name(root.get())) == 1 &&
            AddNameEntry(subject, "C", kCertCountry) && AddNameEntry(subject, "ST", generated::kCertState) &&
            AddNameEntry(subject, "L", generated::kCertLocality) && AddNameEntry(subject, "O", kCertOrganisation) &&
            AddNameEntry(subject, "CN", commonName) && AddNameEntry(subject, "emailAddress", generated::kCertEmail) &&
            ssl.X509_set_pubkey(cert.get(), devicePkey.get()) == 1;
  if (ok) {
    X509V3_CTX ctx{};
    // Passing the root as issuer certificate lets the authority key identifier be taken from it.
    ssl.X509V3_set_ctx(&ctx, root.get(), cert.get(), nullptr, nullptr, 0);
    ok = AddExtension(cert.get(), ctx, NID_subject_key_identifier, "hash") &&
         AddExtension(cert.get(), ctx, NID_authority_key_identifier, "keyid:always,issuer:always") &&
         AddExtension(cert.get(), ctx, NID_basic_constraints, "CA:FALSE") &&
         (generated::kCertCrlUrl[0] == '\0' ||
          AddExtension(cert.get(), ctx, NID_netscape_ca_revocation_url, generated::kCertCrlUrl));
  }
  // SHA-256: today's verifiers refuse SHA-1 signatures.
  ok = ok && ssl.X509_sign(cert.get(), rootPkey.get(), ssl.EVP_sha256()) > 0;
  std::string der, pem;
  if (ok) {
    TBioPtr derBio(ssl.BIO_new(ssl.BIO_s_mem()));
    TBioPtr pemBio(ssl.BIO_new(ssl.BIO_s_mem()));
    // The certificate goes out as DER and the device key as unencrypted PEM.
    ok = derBio && pemBio && ssl.i2d_X509_bio(derBio.get(), cert.get()) == 1 &&
         ssl.PEM_write_bio_RSAPrivateKey(pemBio.get(), deviceKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (ok) {
      der = BioMemString(derBio.get());
      pem = BioMemString(pemBio.get());
      ok = !der.empty() && !pem.empty();
    }
    if (pemBio) {
      // The key's PEM text is wiped in the BIO's buffer before it is freed.
      char* data = nullptr;
      const long size = GetBioMemData(pemBio.get(), &data);
      if (size > 0 && data) WipeBytes(data, size_t(size));
    }
  }
  // On failure the partly made PEM copy is wiped before returning.
  if (!ok) {
    LogOpenSslError("TAdobeKeyGen.GenerateDeviceKeyPair: the certificate could not be made.");
    WipeBytes(pem.data(), pem.size());
    return false;
  }
  // Both results change only after every step succeeded; the old private key text is wiped first.
  WipeBytes(FPrivateKey.data(), FPrivateKey.size());
  FPublicKey = std::move(der);
  FPrivateKey = std::move(pem);
  return true;
}

// Shared while any caller holds it. Once the last owner lets go, the destructor wipes the key text
// and the next call builds a fresh generator. The mutex makes the check and the creation one step.
std::shared_ptr<TAdobeKeyGen> GetAdobeKeyGen() {
  static std::mutex lock;
  static std::weak_ptr<TAdobeKeyGen> current;
  std::scoped_lock hold(lock);
  std::shared_ptr<TAdobeKeyGen> gen = current.lock();
  if (!gen) {
    gen = std::make_shared<TAdobeKeyGen>();
    current = gen;
  }
  return gen;
}

}  // namespace pvpad
