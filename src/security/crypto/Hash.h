/*
 * Declares the hash classes: TDCP_hash gives the common interface with neutral defaults,
 * TDCP_blockhash implements Init, Update, Final and Burn once, and each algorithm supplies its
 * block shape, initial value, compression, digest output and clearing. SHA-384 and SHA-512 share
 * one base and differ only in their initial values. Callers go Init, any number of Update calls,
 * then Final, which leaves the object burned.
 */
#pragma once
// The hash family: one base, a shared block buffer, seven members. Misuse raises
// EDCP_hash with a fixed message.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

namespace pvpad::crypto {

// Raised by Update and Final on a hash that is not initialized.
class EDCP_hash : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Not copyable, so a running state is never duplicated. The defaults of -1, empty text and false
// mark a type that does not implement them.
class TDCP_hash {
 public:
  TDCP_hash() = default;
  TDCP_hash(const TDCP_hash&) = delete;
  TDCP_hash& operator=(const TDCP_hash&) = delete;
  virtual ~TDCP_hash() = default;

  virtual int GetId() const { return -1; }
  virtual std::string GetAlgorithm() const { return {}; }
  virtual int GetHashSize() const { return -1; }  // bits
  virtual bool SelfTest() const { return false; }
  virtual void Init() {}
  virtual void Final(void* /*Digest*/) {}
  virtual void Burn() {}
  virtual void Update(const void* /*Buffer*/, uint32_t /*Size*/) {}

  // Reads up to Size bytes from the stream's position in 8 KiB chunks and feeds
  // what each read returned.
  void UpdateStream(std::istream& Stream, uint32_t Size);
  void UpdateStr(const std::string& Str);

  bool Initialized() const { return fInitialized; }

 protected:
  // Set by Init and cleared by Burn in the block hashes; Update and Final check it.
  bool fInitialized = false;
};

// Buffering, bit count and finishing shared by the members; each member adds
// its compression function and chaining value.
class TDCP_blockhash : public TDCP_hash {
 public:
  ~TDCP_blockhash() override;
  void Init() override;
  void Update(const void* Buffer, uint32_t Size) override;
  void Final(void* Digest) override;
  void Burn() override;

 protected:
  // Describes one algorithm's block layout, read by Update and Final.
  struct Shape {
    uint32_t blockSize;   // 64 or 128
    uint32_t lengthSize;  // 8 or 16 bytes of bit count at the end
    uint8_t marker;       // first padding byte
    bool bigEndianLength;
  };
  explicit TDCP_blockhash(Shape shape) : shape_(shape) {}

  // Sets the algorithm's chaining value; called by Init after Burn.
  virtual void LoadInitialValue() = 0;
  // Processes count whole blocks of blockSize bytes each into the chaining value.
  virtual void Compress(const uint8_t* blocks, size_t count) = 0;
  virtual void WriteDigest(uint8_t* out) const = 0;
  // Called by Burn and by each member's destructor.
  virtual void ClearChainingValue() = 0;

  uint64_t LenHi = 0, LenLo = 0;  // message length in bits
  // Bytes waiting in HashBuffer; kept below blockSize between calls.
  uint32_t Index = 0;
  // Sized for the largest block, 128 bytes.
  uint8_t HashBuffer[128] = {};

 private:
  Shape shape_;
};

class TDCP_sha256 : public TDCP_blockhash {
 public:
  // The base destructor runs after this object's members are gone and cannot reach them, so the
  // chaining value is cleared here.
  ~TDCP_sha256() override { ClearChainingValue(); }
  TDCP_sha256() : TDCP_blockhash({64, 8, 0x80, true}) {}
  int GetId() const override { return 28; }
  std::string GetAlgorithm() const override { return "SHA256"; }
  int GetHashSize() const override { return 256; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
  void Compress(const uint8_t* blocks, size_t count) override;
  void WriteDigest(uint8_t* out) const override;
  void ClearChainingValue() override;
  uint32_t CurrentHash[8] = {};
};

class TDCP_sha512base : public TDCP_blockhash {
 public:
  ~TDCP_sha512base() override { ClearChainingValue(); }

 protected:
  // Protected: only SHA-384 and SHA-512 build it, each with its own initial value.
  TDCP_sha512base() : TDCP_blockhash({128, 16, 0x80, true}) {}
  void Compress(const uint8_t* blocks, size_t count) override;
  void WriteDigest(uint8_t* out) const override;
  void ClearChainingValue() override;
  uint64_t CurrentHash[8] = {};
};

class TDCP_sha384 : public TDCP_sha512base {
 public:
  int GetId() const override { return 29; }
  std::string GetAlgorithm() const override { return "SHA384"; }
  int GetHashSize() const override { return 384; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
};

class TDCP_sha512 : public TDCP_sha512base {
 public:
  int GetId() const override { return 30; }
  std::string GetAlgorithm() const override { return "SHA512"; }
  int GetHashSize() const override { return 512; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
};

class TDCP_md5 : public TDCP_blockhash {
 public:
  ~TDCP_md5() override { ClearChainingValue(); }
  TDCP_md5() : TDCP_blockhash({64, 8, 0x80, false}) {}
  int GetId() const override { return 16; }
  std::string GetAlgorithm() const override { return "MD5"; }
  int GetHashSize() const override { return 128; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
  void Compress(const uint8_t* blocks, size_t count) override;
  void WriteDigest(uint8_t* out) const override;
  void ClearChainingValue() override;
  uint32_t CurrentHash[4] = {};
};

class TDCP_ripemd128 : public TDCP_blockhash {
 public:
  ~TDCP_ripemd128() override { ClearChainingValue(); }
  TDCP_ripemd128() : TDCP_blockhash({64, 8, 0x80, false}) {}
  int GetId() const override { return 27; }
  std::string GetAlgorithm() const override { return "RipeMD-128"; }
  int GetHashSize() const override { return 128; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
  void Compress(const uint8_t* blocks, size_t count) override;
  void WriteDigest(uint8_t* out) const override;
  void ClearChainingValue() override;
  uint32_t CurrentHash[4] = {};
};

class TDCP_ripemd160 : public TDCP_blockhash {
 public:
  ~TDCP_ripemd160() override { ClearChainingValue(); }
  TDCP_ripemd160() : TDCP_blockhash({64, 8, 0x80, false}) {}
  int GetId() const override { return 10; }
  std::string GetAlgorithm() const override { return "RipeMD-160"; }
  int GetHashSize() const override { return 160; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
  void Compress(const uint8_t* blocks, size_t count) override;
  void WriteDigest(uint8_t* out) const override;
  void ClearChainingValue() override;
  uint32_t CurrentHash[5] = {};
};

class TDCP_tiger : public TDCP_blockhash {
 public:
  ~TDCP_tiger() override { ClearChainingValue(); }
  // Padding here starts with 0x01 instead of 0x80.
  TDCP_tiger() : TDCP_blockhash({64, 8, 0x01, false}) {}
  int GetId() const override { return 18; }
  std::string GetAlgorithm() const override { return "Tiger"; }
  int GetHashSize() const override { return 192; }
  bool SelfTest() const override;

 protected:
  void LoadInitialValue() override;
  void Compress(const uint8_t* blocks, size_t count) override;
  void WriteDigest(uint8_t* out) const override;
  void ClearChainingValue() override;
  uint64_t CurrentHash[3] = {};
};

namespace detail {
// The compression functions, for the tests that compare the two paths.
void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t count);
bool Sha256CompressHardware(uint32_t state[8], const uint8_t* blocks, size_t count);  // false: no SHA instructions
void Sha512CompressPortable(uint64_t state[8], const uint8_t* blocks, size_t count);
// Vector message schedule: variant 1 AVX2 with BMI2, 2 AVX-512VL; false where the
// processor lacks it. Sha512CompressVector takes the best one there is.
bool Sha512CompressVariant(int variant, uint64_t state[8], const uint8_t* blocks, size_t count);
bool Sha512CompressVector(uint64_t state[8], const uint8_t* blocks, size_t count);
// Digest of one message, hex, for SelfTest.
bool SelfTestPair(TDCP_hash& h, const char* m1, const char* d1, const char* m2, const char* d2);
}  // namespace detail

}  // namespace pvpad::crypto
