// The encrypted virtual pad's signing key and status bytes: what the pad
// takes and refuses, and a signature libcrypto verifies under the key.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceKey.h"
#include "EncryptedGeneration.h"
#include "PadComApi.h"
#include "model/ModelTable.h"

namespace padcom {
namespace {

using TKeyBytes = std::vector<uint8_t>;
using TPkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Writes the key as an unencrypted PEM private key into a memory BIO. It copies the bytes out
// while the BIO still owns them.
TKeyBytes PrivatePem(EVP_PKEY* key) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  EXPECT_EQ(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return TKeyBytes(data, data + n);
}

TEST(VirtualDeviceKey, SignsTheDigestAndRefusesWhatIsNoRsaKey) {
  TPkey rsa(EVP_RSA_gen(2048), &EVP_PKEY_free);
  ASSERT_TRUE(rsa);
  TDeviceKey key;
  EXPECT_FALSE(key.Present());
  // Bytes that are not a PEM key are refused.
  EXPECT_FALSE(key.Set(TKeyBytes{'n', 'o', ' ', 'k', 'e', 'y'}));
  TPkey ec(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  ASSERT_TRUE(ec);
  // A refused EC key leaves the key absent rather than half set.
  EXPECT_FALSE(key.Set(PrivatePem(ec.get()))) << "an EC key is no RSA key";
  EXPECT_FALSE(key.Present());
  ASSERT_TRUE(key.Set(PrivatePem(rsa.get())));
  EXPECT_TRUE(key.Present());

  // Any 32 bytes serve as the digest here.
  const TKeyBytes digest(32, 0x5A);
  TKeyBytes signature;
  // A 20-byte input is refused; only 32 bytes, the size of a SHA-256 digest, are signed.
  EXPECT_FALSE(key.Sign(TKeyBytes(20, 1), signature)) << "only a SHA-256 digest is signed";
  ASSERT_TRUE(key.Sign(digest, signature));
  // A 2048-bit RSA key gives a 256-byte signature.
  ASSERT_EQ(signature.size(), 256u);
  // Verification uses libcrypto with PKCS#1 v1.5 padding and a SHA-256 digest type, so Sign must
  // produce exactly that form to pass.
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(rsa.get(), nullptr),
                                                                        &EVP_PKEY_CTX_free);
  ASSERT_EQ(EVP_PKEY_verify_init(ctx.get()), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()), 1);
  EXPECT_EQ(EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()), 1);

  // Setting empty bytes succeeds and clears the key.
  EXPECT_TRUE(key.Set({}));
  EXPECT_FALSE(key.Present());
}

TEST(VirtualDeviceKey, StatusBytesAreFourteen) {
  // Byte 9 of a fresh pad's status reads 1.
  TEncryptedGeneration pad(*FindVirtualModel(pvpad::dkVireoGlyphV3));
  TKeyBytes status;
  ASSERT_TRUE(pad.GetData(PVV_DATA_STATUS, status));
  ASSERT_EQ(status.size(), 14u);
  EXPECT_EQ(status[9], 1) << "battery good";
  // A write of any length but 14 is refused; 13 bytes fail here.
  EXPECT_FALSE(pad.SetData(PVV_DATA_STATUS, TKeyBytes(13, 0)));
  status[7] = 1;
  // A 14-byte write with byte 7 changed reads back unchanged.
  ASSERT_TRUE(pad.SetData(PVV_DATA_STATUS, status));
  TKeyBytes read;
  ASSERT_TRUE(pad.GetData(PVV_DATA_STATUS, read));
  EXPECT_EQ(read, status);
  // Through SetData, a device key that is not a PEM key is refused too.
  EXPECT_FALSE(pad.SetData(PVV_DATA_DEVICE_KEY, TKeyBytes{'x'}));
}

}  // namespace
}  // namespace padcom
