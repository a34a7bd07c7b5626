// Device certificates under the built-in root and under a host's root (PEM,
// PKCS#12, legacy PKCS#12), checked with the openssl command; the roots that
// cannot be read; common names, the keys hash and the stored key form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "security/crypto/HexFields.h"
#include "security/encryptors/AdobeKeyGen.h"
#include "security/encryptors/PrivateKey2.h"

namespace pvpad {
namespace {

using certtest::OpenSslOutput;
using certtest::TestRoot;

const std::string kBuildRootCa = PVPAD_ROOT_CA_PEM;

// A device certificate (DER) and key (PEM) written out for the command.
struct TDeviceFiles {
  std::string der, pem, key;
  explicit TDeviceFiles(const TAdobeKeyGen& gen) {
    const std::string f = test::MakeTempFolder("device") + "/";
    der = f + "dev.der";
    pem = f + "dev.pem";
    key = f + "dev.key";
    test::WriteFileBytes(der, gen.PublicKey());
    test::WriteFileBytes(key, gen.PrivateKey());
    EXPECT_TRUE(test::OpenSslCommand("x509 -inform DER -in " + der + " -out " + pem));
  }
};

// Everything a verifier and a reader of the certificate rely on.
void ExpectSoundDeviceCertificate(const TAdobeKeyGen& gen, const std::string& caFile) {
  TDeviceFiles files(gen);
  int status = -1;
  EXPECT_EQ(OpenSslOutput("verify -auth_level 2 -CAfile " + caFile + " " + files.pem, &status),
            files.pem + ": OK\n");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(test::OpenSslCommand("x509 -inform DER -in " + files.der + " -noout -checkend 0"));
  const std::string text = OpenSslOutput("x509 -inform DER -in " + files.der + " -noout -text");
  EXPECT_NE(text.find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos) << text;
  EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos);
  const size_t ski = text.find("X509v3 Subject Key Identifier");
  const size_t aki = text.find("X509v3 Authority Key Identifier");
  const size_t bc = text.find("X509v3 Basic Constraints");
  const size_t crl = text.find("Netscape CA Revocation Url");
  ASSERT_NE(crl, std::string::npos) << text;
  EXPECT_TRUE(ski < aki && aki < bc && bc < crl) << text;
  EXPECT_NE(text.find(PVPAD_TEST_CERT_CRL_URL), std::string::npos);
  EXPECT_NE(text.find("CA:FALSE"), std::string::npos);
  const std::string subject = OpenSslOutput("x509 -inform DER -in " + files.der + " -noout -subject");
  EXPECT_EQ(subject.rfind("subject=C = DE, ST = " PVPAD_TEST_CERT_STATE ", L = " PVPAD_TEST_CERT_LOCALITY
                          ", O = Pennavox GmbH, CN = ",
                          0),
            0u)
      << subject;
  EXPECT_NE(subject.find(", emailAddress = " PVPAD_TEST_CERT_EMAIL "\n"), std::string::npos) << subject;
  // The not-after from 2050 on is GeneralizedTime, the not-before UTCTime.
  const std::string asn1 = OpenSslOutput("asn1parse -inform DER -in " + files.der);
  const size_t utc = asn1.find("prim: UTCTIME");
  const size_t generalized = asn1.find("prim: GENERALIZEDTIME");
  EXPECT_TRUE(utc != std::string::npos && generalized != std::string::npos && utc < generalized) << asn1;
  // The private key is the certificate's.
  const std::string fromKey = OpenSslOutput("rsa -in " + files.key + " -pubout");
  EXPECT_FALSE(fromKey.empty());
  EXPECT_EQ(fromKey, OpenSslOutput("x509 -inform DER -in " + files.der + " -noout -pubkey"));
  EXPECT_EQ(gen.PrivateKey().rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
}

// "serial=<hex>" of the certificate.
std::string SerialHex(const TAdobeKeyGen& gen) {
  TDeviceFiles files(gen);
  std::string out = certtest::TrimEnd(OpenSslOutput("x509 -inform DER -in " + files.der + " -noout -serial"));
  EXPECT_EQ(out.rfind("serial=", 0), 0u);
  return out.substr(7);
}

class RootKeys : public certtest::TCertFixture {
 protected:
  bool Generate(TAdobeKeyGen& gen, const std::string& uniqueId = "SN-0042") {
    return gen.GenerateDeviceKeyPair(Pad(uniqueId), "Pad", 0x12345678u, "tester", Stamp(2025, 7, 15, 12, 0, 0), "");
  }
};

struct TRootCase {
  const char* name;
  std::function<void()> install;  // overrides, if any
  bool good;
  std::string caFile;
  std::vector<std::string> logPrefixes;  // expected log lines (their starts) when not good
};

TEST_F(RootKeys, DeviceCertificatesUnderEachRootForm) {
  certtest::TScopedEnv tz("TZ", "UTC");
  const certtest::TTestRoot& root = TestRoot();
  auto both = [](const std::string& pub, const std::string& priv, const char* pw) {
    return [pub, priv, pw] {
      GetRootKeysProvider().OverridePublicKey(pub.data(), uint32_t(pub.size()), pw, "root");
      GetRootKeysProvider().OverridePrivateKey(priv.data(), uint32_t(priv.size()), pw, "root");
    };
  };
  const std::string junk = "bytes of neither a PEM text nor a PKCS#12 container";
  auto certificateOnly = [](const std::string& pub) {
    return [pub] { GetRootKeysProvider().OverridePublicKey(pub.data(), uint32_t(pub.size()), nullptr, "root"); };
  };
  auto keyOnly = [](const std::string& priv) {
    return [priv] { GetRootKeysProvider().OverridePrivateKey(priv.data(), uint32_t(priv.size()), nullptr, "root"); };
  };
  const std::string otherKeyFile = test::MakeTempFolder("otherroot") + "/other.key";
  ASSERT_TRUE(test::OpenSslCommand("genrsa -out " + otherKeyFile + " 2048"));
  const std::string otherKey = test::ReadFileBytes(otherKeyFile);
  const std::vector<std::string> halvesApart = {
      "TAdobeKeyGen.GenerateDeviceKeyPair: the root certificate and private key do not belong together."};
  const std::vector<TRootCase> cases = {
      {"the certificate alone, the built-in key", certificateOnly(root.certPem), false, {}, halvesApart},
      {"the key alone, the built-in certificate", keyOnly(root.keyPem), false, {}, halvesApart},
      {"the certificate with another key", both(root.certPem, otherKey, nullptr), false, {}, halvesApart},
      {"built-in", [] {}, true, kBuildRootCa, {}},
      {"PEM", both(root.certPem, root.keyPem, nullptr), true, root.certFile(), {}},
      {"PKCS#12", both(root.p12, root.p12, "secret"), true, root.certFile(), {}},
      {"PKCS#12 legacy", both(root.p12Legacy, root.p12Legacy, "secret"), true, root.certFile(), {}},
      {"PKCS#12 wrong password",
       both(root.p12, root.p12, "wrong"),
       false,
       {},
       {"TRootKeysProvider.GetRootCertificate: PKCS12_parse failed. OpenSSL error: ",
        "TAdobeKeyGen.GenerateDeviceKeyPair: Load rootCertificate failed."}},
      {"neither form",
       both(junk, root.keyPem, nullptr),
       false,
       {},
       {"TRootKeysProvider.GetRootCertificate: d2i_PKCS12_bio failed.",
        "TAdobeKeyGen.GenerateDeviceKeyPair: Load rootCertificate failed."}},
      {"private key of neither form",
       both(root.certPem, junk, nullptr),
       false,
       {},
       {"TRootKeysProvider.GetPrivateKey: d2i_PKCS12_bio failed.",
        "TAdobeKeyGen.GenerateDeviceKeyPair: Load privateKey failed."}},
  };
  for (const TRootCase& c : cases) {
    SCOPED_TRACE(c.name);
    DropOverrides();
    c.install();
    test::TLogRecorder log;
    TAdobeKeyGen gen;
    ASSERT_EQ(Generate(gen), c.good);
    if (c.good) {
      ExpectSoundDeviceCertificate(gen, c.caFile);
    } else {
      EXPECT_TRUE(gen.PublicKey().empty());
      EXPECT_TRUE(gen.PrivateKey().empty());
      for (const std::string& prefix : c.logPrefixes) {
        bool found = false;
        for (const std::string& line : log.Lines()) found = found || line.rfind(prefix, 0) == 0;
        EXPECT_TRUE(found) << prefix;
      }
    }
  }
}

TEST_F(RootKeys, SerialsAreRandomPositive63BitNumbers) {
  TAdobeKeyGen a, b;
  ASSERT_TRUE(Generate(a));
  ASSERT_TRUE(Generate(b));
  const std::string sa = SerialHex(a), sb = SerialHex(b);
  EXPECT_NE(sa, sb);
  for (const std::string& s : {sa, sb}) {
    ASSERT_FALSE(s.empty());
    EXPECT_LE(s.size(), 16u) << s;
    // Sixteen digits: the top one below 8, so the value fits 63 bits.
    if (s.size() == 16) {
      EXPECT_LT(crypto::HexDigitValue(s[0]), 8) << s;
    }
    EXPECT_NE(s.find_first_not_of('0'), std::string::npos);
    // Far above a clock-seeded number below 10^9 (the chance of a 63-bit
    // draw below it is 1e-10).
    EXPECT_GT(s.size(), 8u) << s;
  }
}

// The validity spans 12731 days from the UTC form of the local time stamp,
// in summer and in winter time.
TEST_F(RootKeys, ValidityStartsAtTheUtcStampAndSpans12731Days) {
  struct TZone {
    const char* tz;
    platform::LocalTime stamp;
    const char* notBefore;  // openssl's -startdate
  };
  const TZone zones[] = {
      {"Europe/Berlin", Stamp(2025, 7, 15, 12, 0, 0), "notBefore=Jul 15 10:00:00 2025 GMT"},
      {"Europe/Berlin", Stamp(2025, 1, 15, 12, 0, 0), "notBefore=Jan 15 11:00:00 2025 GMT"},
      {"UTC", Stamp(2025, 1, 15, 12, 0, 0), "notBefore=Jan 15 12:00:00 2025 GMT"},
  };
  for (const TZone& z : zones) {
    SCOPED_TRACE(std::string(z.tz) + " " + z.notBefore);
    certtest::TScopedEnv tz("TZ", z.tz);
    TAdobeKeyGen gen;
    ASSERT_TRUE(gen.GenerateDeviceKeyPair(Pad("SN"), "Pad", 1, "u", z.stamp, ""));
    TDeviceFiles files(gen);
    EXPECT_EQ(certtest::TrimEnd(OpenSslOutput("x509 -inform DER -in " + files.der + " -noout -startdate")),
              z.notBefore);
    // The span, by libcrypto's own date arithmetic.
    const auto* p = reinterpret_cast<const unsigned char*>(gen.PublicKey().data());
    X509* x = d2i_X509(nullptr, &p, long(gen.PublicKey().size()));
    ASSERT_NE(x, nullptr);
    int days = 0, seconds = -1;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x), X509_get0_notAfter(x)), 1);
    EXPECT_EQ(days, 12731);
    EXPECT_EQ(seconds, 0);
    X509_free(x);
  }
}

TEST(DeviceCommonName, FormsAndTheCutAt64Characters) {
  struct TNameCase {
    std::string uniqueId, signerOverride, expected;
  };
  const std::string seventy(70, 'S');
  const TNameCase cases[] = {
      {"SN1", "Signer Override", "Signer Override"},
      {"", "", "Pad w/o S/N on HDD 305419896 owned by tester"},
      {"SN1", "", "Pad S/N SN1 PC-ID 305419896 of tester"},
      {seventy, "", "Pad S/N " + seventy.substr(0, 56)},
      {"", std::string(80, 'O'), std::string(64, 'O')},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string name = DeviceCommonName(c.uniqueId, 0x12345678u, "tester", c.signerOverride);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), 64u);
  }
}

// Windows-1252 text reaches the certificate as UTF-8: a 64-character name of
// one-byte characters is 64 characters there too.
TEST_F(RootKeys, CommonNamesInTheCertificateAreUtf8) {
  struct TCnCase {
    std::string uniqueId;
    std::string expectedUtf8;
  };
  const TCnCase cases[] = {
      {"caf\xE9-\x80", "CN = Pad S/N caf\xC3\xA9-\xE2\x82\xAC PC-ID 305419896 of tester"},
      {std::string(60, '\xE9'), "CN = Pad S/N "},
  };
  for (const TCnCase& c : cases) {
    TAdobeKeyGen gen;
    ASSERT_TRUE(Generate(gen, c.uniqueId));
    TDeviceFiles files(gen);
    const std::string subject =
        OpenSslOutput("x509 -inform DER -in " + files.der + " -noout -subject -nameopt oneline,utf8,-esc_msb");
    EXPECT_NE(subject.find(c.expectedUtf8), std::string::npos) << subject;
    if (c.uniqueId.size() == 60) {
      // "Pad S/N " and 56 of the 60 accented letters.
      std::string e;
      for (int i = 0; i < 56; ++i) e += "\xC3\xA9";
      EXPECT_NE(subject.find("CN = Pad S/N " + e + ", emailAddress"), std::string::npos) << subject;
    }
  }
}

TEST(RootKeysHash, DWithoutOverridesElseDigestOfAll) {
  TRootKeysProvider provider;
  EXPECT_EQ(provider.GetKeysHash(), "D");
  const std::string key = "key bytes";
  provider.OverridePublicKey(key.data(), uint32_t(key.size()), "pw", "alias");
  const std::string first = provider.GetKeysHash();
  EXPECT_EQ(first.size(), 32u);
  // SHA-256 over the bytes, the password and the alias, from the command.
  EXPECT_EQ(crypto::StringToHex(first), certtest::OpenSslSha256Hex("key bytespwalias"));
  provider.OverridePublicKey(key.data(), uint32_t(key.size()), "pw", "other");
  EXPECT_NE(provider.GetKeysHash(), first);
  provider.OverridePrivateKey(key.data(), uint32_t(key.size()), nullptr, nullptr);
  EXPECT_EQ(crypto::StringToHex(provider.GetKeysHash()), certtest::OpenSslSha256Hex("key bytespwotherkey bytes"));
  provider.OverridePublicKey(nullptr, 5, "pw", "alias");
  provider.OverridePrivateKey(key.data(), 0, "pw", "alias");
  EXPECT_EQ(provider.GetKeysHash(), "D");
}

TEST(PrivateKey2, RoundTripAndRefusedTexts) {
  TPrivateKey2 key;
  key.EncryptedKey = std::string("enc\0rypted", 10);
  key.HasPassword = true;
  key.PasswordHash = std::string(32, '\xAB');
  const std::string text = key.GetAsString();
  // "v01", then 10 (low byte first), the bytes, the flag, 32 and the hash.
  EXPECT_EQ(text, std::string("v01\x0A\x00", 5) + key.EncryptedKey + std::string("\x01\x20\x00", 3) +
                      key.PasswordHash);
  TPrivateKey2 back;
  ASSERT_TRUE(back.FromString(text + "trailing"));
  EXPECT_EQ(back.EncryptedKey, key.EncryptedKey);
  EXPECT_TRUE(back.HasPassword);
  EXPECT_EQ(back.PasswordHash, key.PasswordHash);
  TPrivateKey2 flag;
  EXPECT_TRUE(flag.FromString(std::string("v01\x00\x00\x07\x00\x00", 8)));
  EXPECT_TRUE(flag.HasPassword);
  EXPECT_TRUE(flag.EncryptedKey.empty());
  for (const std::string& bad : {std::string("V01") + text.substr(3), text.substr(0, text.size() - 1),
                                 std::string("v01\x0A\x00", 5) + key.EncryptedKey, std::string("v0")}) {
    TPrivateKey2 k;
    EXPECT_FALSE(k.FromString(bad));
  }
}

}  // namespace
}  // namespace pvpad
