/*
 * Declares the cipher classes. TDCP_cipher holds the initialised flag and the string and stream
 * helpers. TDCP_blockcipher adds a CipherMode and one virtual per mode and direction.
 * TDCP_blockcipher64 implements those modes over 8-byte blocks with an IV and a chaining value.
 * TDCP_blowfish supplies the key setup and the single-block transforms.
 */
#pragma once
// The cipher family: a cipher base, a block-cipher base with the chaining modes,
// the 64-bit block base, and Blowfish. Misuse raises with fixed messages.
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace pvpad::crypto {

class EDCP_cipher : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EDCP_blockcipher : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDCP_cipher {
 public:
  TDCP_cipher() = default;
  TDCP_cipher(const TDCP_cipher&) = delete;
  TDCP_cipher& operator=(const TDCP_cipher&) = delete;
  virtual ~TDCP_cipher() = default;

  virtual int GetId() const { return -1; }
  virtual std::string GetAlgorithm() const { return {}; }
  // The base -1 becomes 0xFFFFFFFF in Init's unsigned check, so it sets no upper bound.
  virtual int GetMaxKeySize() const { return -1; }
  virtual bool SelfTest() const { return false; }
  // Size is the key length in bits; InitVector may be null.
  virtual void Init(const void* Key, uint32_t Size, const void* InitVector);
  // Only clears the flag; the 64-bit base wipes its IV and CV first and then calls this.
  virtual void Burn() { fInitialized = false; }
  virtual void Reset() {}
  // In the base these leave Outdata untouched.
  virtual void Encrypt(const void* /*Indata*/, void* /*Outdata*/, uint32_t /*Size*/) {}
  virtual void Decrypt(const void* /*Indata*/, void* /*Outdata*/, uint32_t /*Size*/) {}
  // Encrypt, then Base64; DecryptString reverses the order.
  virtual std::string EncryptString(const std::string& Str);
  virtual std::string DecryptString(const std::string& Str);

  // Size bytes through Encrypt/Decrypt in 8 KiB chunks; returns the bytes read.
  uint32_t EncryptStream(std::istream& In, std::ostream& Out, uint32_t Size);
  uint32_t DecryptStream(std::istream& In, std::ostream& Out, uint32_t Size);

  bool Initialized() const { return fInitialized; }

 protected:
  // Set by the 64-bit Init and cleared by Burn; the 64-bit modes refuse to run while it is false.
  bool fInitialized = false;
};

// Selects which pair of mode methods Encrypt and Decrypt call.
enum class TDCP_ciphermode { cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR };

class TDCP_blockcipher : public TDCP_cipher {
 public:
  // Public and read on every Encrypt or Decrypt call, so changing it mid-stream switches modes but
  // keeps the same CV.
  TDCP_ciphermode CipherMode = TDCP_ciphermode::cmCBC;

  virtual int GetBlockSize() const { return -1; }  // bits
  virtual void SetIV(const void* /*Value*/) {}
  virtual void GetIV(void* /*Value*/) {}
  virtual void EncryptECB(const void* /*Indata*/, void* /*Outdata*/) {}
  virtual void DecryptECB(const void* /*Indata*/, void* /*Outdata*/) {}
  virtual void EncryptCBC(const void*, void*, uint32_t) {}
  virtual void DecryptCBC(const void*, void*, uint32_t) {}
  virtual void EncryptCFB8bit(const void*, void*, uint32_t) {}
  virtual void DecryptCFB8bit(const void*, void*, uint32_t) {}
  virtual void EncryptCFBblock(const void*, void*, uint32_t) {}
  virtual void DecryptCFBblock(const void*, void*, uint32_t) {}
  virtual void EncryptOFB(const void*, void*, uint32_t) {}
  virtual void DecryptOFB(const void*, void*, uint32_t) {}
  virtual void EncryptCTR(const void*, void*, uint32_t) {}
  virtual void DecryptCTR(const void*, void*, uint32_t) {}

  void Encrypt(const void* Indata, void* Outdata, uint32_t Size) override;
  void Decrypt(const void* Indata, void* Outdata, uint32_t Size) override;
  // Always 8-bit CFB, whatever CipherMode says, then Base64.
  std::string EncryptString(const std::string& Str) override;
  std::string DecryptString(const std::string& Str) override;

 protected:
  // Called by the 64-bit Init after the size check, with Size in bits.
  virtual void SetupKey(const void* Key, uint32_t Size) = 0;
  friend class TDCP_cipher;
};

class TDCP_blockcipher64 : public TDCP_blockcipher {
 public:
  int GetBlockSize() const override { return 64; }
  void Init(const void* Key, uint32_t Size, const void* InitVector) override;
  void Burn() override;
  void Reset() override;
  void SetIV(const void* Value) override;
  void GetIV(void* Value) override;
  void EncryptCBC(const void* Indata, void* Outdata, uint32_t Size) override;
  void DecryptCBC(const void* Indata, void* Outdata, uint32_t Size) override;
  void EncryptCFB8bit(const void* Indata, void* Outdata, uint32_t Size) override;
  void DecryptCFB8bit(const void* Indata, void* Outdata, uint32_t Size) override;
  void EncryptCFBblock(const void* Indata, void* Outdata, uint32_t Size) override;
  void DecryptCFBblock(const void* Indata, void* Outdata, uint32_t Size) override;
  void EncryptOFB(const void* Indata, void* Outdata, uint32_t Size) override;
  void DecryptOFB(const void* Indata, void* Outdata, uint32_t Size) override;
  void EncryptCTR(const void* Indata, void* Outdata, uint32_t Size) override;
  void DecryptCTR(const void* Indata, void* Outdata, uint32_t Size) override;

 protected:
  void CheckKeyed() const;
  // IV is the starting value kept by Init and SetIV. CV is the running value that each mode
  // updates and that Reset reloads from IV.
  uint8_t IV[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t CV[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

class TDCP_blowfish : public TDCP_blockcipher64 {
 public:
  TDCP_blowfish();
  ~TDCP_blowfish() override;
  int GetId() const override { return 5; }
  std::string GetAlgorithm() const override { return "Blowfish"; }
  // In bits; Init refuses longer keys.
  int GetMaxKeySize() const override { return 448; }
  bool SelfTest() const override;
  void Burn() override;
  void EncryptECB(const void* Indata, void* Outdata) override;
  void DecryptECB(const void* Indata, void* Outdata) override;
  // Whole blocks on the halves directly; the base does a trailing partial block.
  void EncryptCBC(const void* Indata, void* Outdata, uint32_t Size) override;
  void DecryptCBC(const void* Indata, void* Outdata, uint32_t Size) override;

 protected:
  void SetupKey(const void* Key, uint32_t Size) override;

 private:
  // Transform the two 32-bit halves of one 64-bit block in place.
  void EncryptHalves(uint32_t& l, uint32_t& r) const;
  void DecryptHalves(uint32_t& l, uint32_t& r) const;
  // The key-dependent Blowfish tables: four 256-entry S-boxes and the 18-entry P-array.
  uint32_t SBox[4][256];
  uint32_t PBox[18];
};

}  // namespace pvpad::crypto
