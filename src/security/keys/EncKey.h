#pragma once
// The one container every key travels in: symmetric keys as raw bytes, RSA
// keys as big-integer parts or as OpenSSL key text. Two binary key-file forms
// (read: both; written: the second) and a hex text form with a digest.
// A key belongs to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pvpad {

enum TEncKeyType : uint8_t { ektPublic = 0, ektPrivate = 1 };
enum TEncAlgorithm : uint8_t { eaRSA = 0, eaBlowfish = 1, eaAES = 2, eaRsaOpenSsl = 3, eaBlockAES = 4 };
enum TEncKeyPurpose : uint8_t { ekpNone = 0, ekpBiodata = 1, ekpHash = 2 };

// Windows GUID layout: 32-bit, 16-bit, 16-bit (little-endian), then 8 bytes.
struct TEncGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TEncGuid&) const = default;
};

class TEncKey {
 public:
  TEncKey() = default;
  ~TEncKey();
  // Keys are copied on purpose only (Assign), so no key bytes are duplicated unseen.
  TEncKey(const TEncKey&) = delete;
  TEncKey& operator=(const TEncKey&) = delete;
  TEncKey(TEncKey&&) noexcept = default;
  TEncKey& operator=(TEncKey&& other) noexcept;

  int32_t Version = 1;
  std::string FirstName;
  std::string LastName;
  std::string Company;
  std::string Annotation;
  TEncGuid GUID;
  TEncKeyType KeyType = ektPublic;
  TEncAlgorithm Algorithm = eaRSA;
  TEncKeyPurpose Purpose = ekpBiodata;
  uint16_t Size = 0;  // bits

  // The two key parts; the old bytes are wiped when replaced.
  const uint8_t* Data1() const { return FData1.empty() ? nullptr : FData1.data(); }
  const uint8_t* Data2() const { return FData2.empty() ? nullptr : FData2.data(); }
  uint16_t Data1Size() const { return static_cast<uint16_t>(FData1.size()); }
  uint16_t Data2Size() const { return static_cast<uint16_t>(FData2.size()); }
  void SetData1(const void* data, uint16_t size);
  void SetData2(const void* data, uint16_t size);

  void Clear();
  void Assign(const TEncKey& Source);

  // The longest name field (first and last name, company, annotation) the
  // forms can hold; with a longer one SaveToFile answers False, and
  // GetImageV2, GetAsString and SaveToStreamV2 give nothing.
  static constexpr size_t kMaxNameLength = 0xFFFF;
  bool SaveToFile(const std::string& FileName) const;
  bool LoadFromFile(const std::string& FileName);
  // LoadFromFile on the bytes of a file already read.
  bool LoadFromImage(const std::string& image);
  bool LoadFromBufferV2(const void* buffer, int32_t LenOfBuffer);
  void SaveToStreamV2(std::ostream& aStream) const;
  std::string GetImageV2() const;

  std::string GetAsString() const;
  bool FromString(const std::string& s);
  // An eaRsaOpenSsl key from PEM (or DER) text; needs OpenSSL loaded.
  // Defined with the OpenSSL binding (security/encryptors/EncKeyOpenSsl.cpp).
  bool FromOpenSslString(const std::string& OpenSslKey, TEncKeyType AKeyType);

  std::string GetGUIDString() const;
  std::string GetBinaryData1String() const;
  std::string GetBinaryData2String() const;

 private:
  bool NamesFit() const;
  bool LoadFirstForm(const std::string& image);
  std::vector<uint8_t> FData1;
  std::vector<uint8_t> FData2;
};

// Overwrites the bytes before they are released.
void WipeBytes(void* data, size_t size);

}  // namespace pvpad
