/*
 * Implements the key container's lifetime, its two binary file forms and its hex text form. Key
 * bytes live in two vectors that are overwritten before they are replaced, moved from or
 * destroyed, and buffers holding serialized images are wiped after use. The second binary form is
 * magic, type bytes, size, the counted parts and names, the GUID, and a SHA-256 digest over
 * everything before it. The first form is only read and is checked by a CRC-32 trailer.
 * LoadFromImage and FromString clear the key first and again on any failure, so a failed load
 * leaves the default fields.
 */
#include "security/keys/EncKey.h"

#include <algorithm>
#include <cstring>

#include "platform/FileIo.h"
#include "security/crypto/Crc32.h"
#include "security/crypto/HashByName.h"
#include "security/crypto/HexFields.h"

namespace pvpad {
namespace {

using namespace pvpad::crypto;

// The two forms are told apart by these leading bytes. The lengths leave out the terminating null,
// so only the visible characters are written and compared.
constexpr char kMagicV1[] = "PennavoxEK";       // 10 characters
constexpr char kMagicV2[] = "Pennavox EK V02";  // 15 characters
constexpr size_t kMagicV1Len = 10;
constexpr size_t kMagicV2Len = 15;
constexpr size_t kDigestLen = 32;
constexpr size_t kGuidLen = 16;

// Clamps a length to the 16-bit count the forms store; NamesFit keeps names within that bound
// before serializing.
uint16_t Counted(size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)); }

void Sha256(const void* data, size_t size, uint8_t out[kDigestLen]) {
  std::string name = "SHA-256";
  HashBuffer(out, data, static_cast<uint32_t>(size), name);
}

// The three integer fields are written little-endian and D4 is copied as is; GuidFromBytes is the
// exact inverse. For example, D1 = 0x12345678 gives the bytes 78 56 34 12.
void GuidToBytes(const TEncGuid& g, uint8_t out[kGuidLen]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(g.D1 >> (8 * i));
  out[4] = static_cast<uint8_t>(g.D2);
  out[5] = static_cast<uint8_t>(g.D2 >> 8);
  out[6] = static_cast<uint8_t>(g.D3);
  out[7] = static_cast<uint8_t>(g.D3 >> 8);
  std::memcpy(out + 8, g.D4, 8);
}

TEncGuid GuidFromBytes(const uint8_t in[kGuidLen]) {
  TEncGuid g;
  g.D1 = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  g.D2 = static_cast<uint16_t>(in[4] | in[5] << 8);
  g.D3 = static_cast<uint16_t>(in[6] | in[7] << 8);
  std::memcpy(g.D4, in + 8, 8);
  return g;
}

// The old contents are wiped before the vector is reassigned, since assign may reuse or drop that
// storage.
void AssignBytes(std::vector<uint8_t>& to, const uint8_t* data, size_t size) {
  WipeBytes(to.data(), to.size());
  to.assign(data, data + size);
}

// The hex text of the second magic as a counted string: "0F00" and its characters.
const std::string& MagicV2Hex() {
  // Built once, on first use, as a function-local static.
  static const std::string hex = HexAppendLenString({}, kMagicV2);
  return hex;
}

}  // namespace

void WipeBytes(void* data, size_t size) {
  if (data == nullptr) return;
  // The writes go through a volatile pointer so the compiler cannot remove them as dead stores
  // before the memory is freed.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Vectors free their storage without clearing it, which is why it is wiped here first.
TEncKey::~TEncKey() {
  WipeBytes(FData1.data(), FData1.size());
  WipeBytes(FData2.data(), FData2.size());
}

// Wipes this key's own bytes before taking the other key's, then clears the other key so the
// moved-from object keeps no names or parts.
TEncKey& TEncKey::operator=(TEncKey&& other) noexcept {
  if (&other == this) return *this;
  WipeBytes(FData1.data(), FData1.size());
  WipeBytes(FData2.data(), FData2.size());
  Version = other.Version;
  FirstName = std::move(other.FirstName);
  LastName = std::move(other.LastName);
  Company = std::move(other.Company);
  Annotation = std::move(other.Annotation);
  GUID = other.GUID;
  KeyType = other.KeyType;
  Algorithm = other.Algorithm;
  Purpose = other.Purpose;
  Size = other.Size;
  FData1 = std::move(other.FData1);
  FData2 = std::move(other.FData2);
  other.Clear();
  return *this;
}

void TEncKey::SetData1(const void* data, uint16_t size) {
  // A null data pointer stores an empty part, whatever size says.
  AssignBytes(FData1, static_cast<const uint8_t*>(data), data ? size : 0);
}

void TEncKey::SetData2(const void* data, uint16_t size) {
  AssignBytes(FData2, static_cast<const uint8_t*>(data), data ? size : 0);
}

// Restores the same defaults the members are declared with, and wipes both parts.
void TEncKey::Clear() {
  Version = 1;
  FirstName.clear();
  LastName.clear();
  Company.clear();
  Annotation.clear();
  GUID = {};
  KeyType = ektPublic;
  Algorithm = eaRSA;
  Purpose = ekpBiodata;
  Size = 0;
  AssignBytes(FData1, nullptr, 0);
  AssignBytes(FData2, nullptr, 0);
}

// The self-check matters because AssignBytes wipes the destination before reading the source, and
// both would be the same vector.
void TEncKey::Assign(const TEncKey& Source) {
  if (&Source == this) return;
  Version = Source.Version;
  FirstName = Source.FirstName;
  LastName = Source.LastName;
  Company = Source.Company;
  Annotation = Source.Annotation;
  GUID = Source.GUID;
  KeyType = Source.KeyType;
  Algorithm = Source.Algorithm;
  Purpose = Source.Purpose;
  Size = Source.Size;
  AssignBytes(FData1, Source.FData1.data(), Source.FData1.size());
  AssignBytes(FData2, Source.FData2.data(), Source.FData2.size());
}

// ---- second binary form ----

bool TEncKey::NamesFit() const {
  // The forms count each name in 16 bits: a longer one cannot be stored whole.
  for (const std::string* name : {&FirstName, &LastName, &Company, &Annotation}) {
    // kMaxNameLength is 0xFFFF, the largest count the forms can write.
    if (name->size() > kMaxNameLength) return false;
  }
  return true;
}

std::string TEncKey::GetImageV2() const {
  if (!NamesFit()) return {};
  // The size is the magic, three one-byte fields, the two-byte size, each counted field as 2 plus
  // its bytes, the GUID and the digest. With empty names, a 10-byte Data1 and an empty Data2:
  // 15+3+2+12+2+8+16+32 = 90 bytes.
  const size_t size = kMagicV2Len + 1 + 1 + 1 + 2 + (2 + FData1.size()) + (2 + FData2.size()) +
                      (2 + Counted(FirstName.size())) + (2 + Counted(LastName.size())) +
                      (2 + Counted(Company.size())) + (2 + Counted(Annotation.size())) + kGuidLen + kDigestLen;
  std::string image(size, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(image.data());
  // p advances with every write, so the order of the calls below is the file layout.
  BinWriteBytes(p, kMagicV2, kMagicV2Len);
  *p++ = KeyType;
  *p++ = Algorithm;
  *p++ = Purpose;
  *p++ = static_cast<uint8_t>(Size);
  *p++ = static_cast<uint8_t>(Size >> 8);
  BinWriteLenBytes(p, FData1.data(), Data1Size());
  BinWriteLenBytes(p, FData2.data(), Data2Size());
  BinWriteLenString(p, FirstName);
  BinWriteLenString(p, LastName);
  BinWriteLenString(p, Company);
  BinWriteLenString(p, Annotation);
  GuidToBytes(GUID, p);
  p += kGuidLen;
  // The digest covers every byte before it and fills the last 32 bytes.
  Sha256(image.data(), size - kDigestLen, p);
  return image;
}

bool TEncKey::SaveToFile(const std::string& FileName) const {
  std::string image = GetImageV2();
  if (image.empty()) return false;
  // A key file is the owner's alone, also where an older file was not.
  const bool ok = platform::WriteFileAtomic(FileName, image, 0600, 0600);
  // The image holds key bytes, so it is wiped whether or not the write succeeded.
  WipeBytes(image.data(), image.size());
  return ok;
}

void TEncKey::SaveToStreamV2(std::ostream& aStream) const {
  std::string image = GetImageV2();
  // An empty image, which is what overlong names produce, writes nothing.
  aStream.write(image.data(), static_cast<std::streamsize>(image.size()));
  WipeBytes(image.data(), image.size());
}

bool TEncKey::LoadFromBufferV2(const void* buffer, int32_t LenOfBuffer) {
  // Fields are assigned as they are read, before the digest is checked; callers that go through
  // LoadFromImage have them cleared on failure.
  if (buffer == nullptr || LenOfBuffer < 0) return false;
  const auto* data = static_cast<const uint8_t*>(buffer);
  const size_t size = static_cast<size_t>(LenOfBuffer);
  if (size < kMagicV2Len || std::memcmp(data, kMagicV2, kMagicV2Len) != 0) return false;
  size_t pos = kMagicV2Len;
  uint8_t fields[5] = {};
  BinReadBytes(data, size, pos, fields, 5);
  KeyType = static_cast<TEncKeyType>(fields[0]);
  Algorithm = static_cast<TEncAlgorithm>(fields[1]);
  Purpose = static_cast<TEncKeyPurpose>(fields[2]);
  // Size is stored little-endian: fields 3 and 4 holding 00 08 give 2048.
  Size = static_cast<uint16_t>(fields[3] | fields[4] << 8);
  std::vector<uint8_t> part;
  uint16_t partSize = 0;
  BinReadLenBytes(data, size, pos, part, partSize);
  AssignBytes(FData1, part.data(), part.size());
  // part is reused for Data2, so its copy of Data1 is wiped first.
  WipeBytes(part.data(), part.size());
  BinReadLenBytes(data, size, pos, part, partSize);
  AssignBytes(FData2, part.data(), part.size());
  WipeBytes(part.data(), part.size());
  BinReadLenString(data, size, pos, FirstName);
  BinReadLenString(data, size, pos, LastName);
  BinReadLenString(data, size, pos, Company);
  BinReadLenString(data, size, pos, Annotation);
  uint8_t guid[kGuidLen] = {};
  BinReadBytes(data, size, pos, guid, kGuidLen);
  GUID = GuidFromBytes(guid);
  // The cursor may have passed the end on a short image; it must stop exactly
  // one digest before it.
  if (pos > size || size - pos != kDigestLen) return false;
  uint8_t digest[kDigestLen];
  // Hashes from the magic through the GUID, the same span GetImageV2 hashes.
  Sha256(data, pos, digest);
  if (std::memcmp(digest, data + pos, kDigestLen) != 0) return false;
  // Version records which form was read.
  Version = 2;
  return true;
}

// ---- first binary form (read only) ----

bool TEncKey::LoadFirstForm(const std::string& image) {
  // After the 10-byte magic come the type, the algorithm and a 16-bit size, then two counted
  // parts, then a little-endian CRC-32 over everything from offset 0 to the end of the second
  // part.
  const auto* data = reinterpret_cast<const uint8_t*>(image.data());
  const size_t size = image.size();
  size_t pos = kMagicV1Len;
  // Every read must deliver its full count; bytes after the trailer are ignored.
  auto take = [&](size_t n) -> const uint8_t* {
    // Written as a subtraction so that pos + n cannot overflow for a large n.
    if (pos > size || size - pos < n) return nullptr;
    const uint8_t* at = data + pos;
    pos += n;
    return at;
  };
  const uint8_t* head = take(4);
  if (!head) return false;
  const uint8_t* len1 = take(2);
  if (!len1) return false;
  const uint8_t* part1 = take(len1[0] | len1[1] << 8);
  if (!part1) return false;
  const uint8_t* len2 = take(2);
  if (!len2) return false;
  const size_t size2 = len2[0] | len2[1] << 8;
  const uint8_t* part2 = take(size2);
  if (!part2) return false;
  const size_t covered = pos;
  const uint8_t* trailer = take(4);
  if (!trailer) return false;
  const uint32_t crc = Crc32UpdateBuffer(data, covered, 0);
  const uint32_t stored =
      uint32_t(trailer[0]) | uint32_t(trailer[1]) << 8 | uint32_t(trailer[2]) << 16 | uint32_t(trailer[3]) << 24;
  if (crc != stored) return false;
  // Fields are set only after the CRC check passes. Purpose, the names and the GUID keep Clear's
  // defaults, because this form has none.
  KeyType = static_cast<TEncKeyType>(head[0]);
  Algorithm = static_cast<TEncAlgorithm>(head[1]);
  Size = static_cast<uint16_t>(head[2] | head[3] << 8);
  AssignBytes(FData1, part1, len1[0] | len1[1] << 8);
  AssignBytes(FData2, part2, size2);
  Version = 1;
  return true;
}

bool TEncKey::LoadFromImage(const std::string& image) {
  Clear();
  bool ok = false;
  // The first magic is not a prefix of the second (they differ at the ninth character), so no
  // image matches both. The INT32_MAX bound keeps the cast to int32_t exact.
  if (image.size() >= kMagicV1Len && image.compare(0, kMagicV1Len, kMagicV1) == 0)
    ok = LoadFirstForm(image);
  else if (image.size() >= kMagicV2Len && image.size() <= INT32_MAX &&
           image.compare(0, kMagicV2Len, kMagicV2) == 0)
    ok = LoadFromBufferV2(image.data(), static_cast<int32_t>(image.size()));
  // Cleared again so a failed load never leaves partly read fields.
  if (!ok) Clear();
  return ok;
}

bool TEncKey::LoadFromFile(const std::string& FileName) {
  Clear();
  std::string image;
  // On a read failure the key is already cleared.
  if (!platform::ReadWholeFile(FileName, image)) return false;
  const bool ok = LoadFromImage(image);
  WipeBytes(image.data(), image.size());
  return ok;
}

// ---- hex text ----

std::string TEncKey::GetAsString() const {
  // A key with neither part has no text form, and FromString rejects such a text too.
  if (FData1.empty() && FData2.empty()) return {};
  if (!NamesFit()) return {};
  // Fields are appended as hex in the same order GetImageV2 writes them.
  std::string s = MagicV2Hex();
  s = HexAppendByte(s, KeyType);
  s = HexAppendByte(s, Algorithm);
  s = HexAppendByte(s, Purpose);
  s = HexAppendWord(s, Size);
  s = HexAppendLenBytes(s, FData1.data(), Data1Size());
  s = HexAppendLenBytes(s, FData2.data(), Data2Size());
  s = HexAppendLenString(s, FirstName);
  s = HexAppendLenString(s, LastName);
  s = HexAppendLenString(s, Company);
  s = HexAppendLenString(s, Annotation);
  uint8_t guid[kGuidLen];
  GuidToBytes(GUID, guid);
  s = HexAppendBytes(s, guid, kGuidLen);
  uint8_t digest[kDigestLen];
  // Hashed over the hex characters built so far, not over the binary bytes, so the binary and text
  // digests of one key differ.
  Sha256(s.data(), s.size(), digest);
  return HexAppendBytes(s, digest, kDigestLen);
}

// A text without the magic is read as the older layout: there is no purpose, no names, no GUID and
// no digest. Purpose becomes ekpNone and Version stays 1.
bool TEncKey::FromString(const std::string& s) {
  Clear();
  std::string rest = s;
  bool second = false;
  uint8_t computed[kDigestLen] = {};
  const std::string& magic = MagicV2Hex();
  // Digits are read in either case; the digest then decides, as it covers the characters.
  auto beginsWithMagic = [&] {
    if (rest.size() < magic.size()) return false;
    for (size_t i = 0; i < magic.size(); ++i)
      if (HexDigitValue(rest[i]) != HexDigitValue(magic[i])) return false;
    return true;
  };
  auto fail = [&] {
    Clear();
    return false;
  };
  if (beginsWithMagic()) {
    if (rest.size() < magic.size() + 2 * kDigestLen) return fail();
    second = true;
    // The digest is computed over s up to its last 64 hex characters, the span GetAsString hashed
    // before appending its digest.
    Sha256(s.data(), s.size() - 2 * kDigestLen, computed);
    rest.erase(0, magic.size());
  }
  uint8_t type = 0, algorithm = 0, purpose = ekpNone;
  if (!HexReadByte(rest, type) || !HexReadByte(rest, algorithm)) return fail();
  if (second && !HexReadByte(rest, purpose)) return fail();
  uint16_t size = 0;
  // A size of zero rejects the text.
  if (!HexReadWord(rest, size) || size == 0) return fail();
  std::vector<uint8_t> part1, part2;
  uint16_t n1 = 0, n2 = 0;
  const bool parts = HexReadLenBytes(rest, part1, n1) && HexReadLenBytes(rest, part2, n2);
  // At least one of the two parts must be non-empty.
  if (!parts || (part1.empty() && part2.empty())) return fail();
  KeyType = static_cast<TEncKeyType>(type);
  Algorithm = static_cast<TEncAlgorithm>(algorithm);
  Purpose = static_cast<TEncKeyPurpose>(purpose);
  Size = size;
  AssignBytes(FData1, part1.data(), part1.size());
  AssignBytes(FData2, part2.data(), part2.size());
  WipeBytes(part1.data(), part1.size());
  WipeBytes(part2.data(), part2.size());
  if (second) {
    uint8_t guid[kGuidLen] = {};
    uint8_t digest[kDigestLen] = {};
    // Names, the GUID and the digest follow only in the second layout; the digest that is read
    // must equal the one computed over the text before it.
    if (!HexReadLenString(rest, FirstName) || !HexReadLenString(rest, LastName) ||
        !HexReadLenString(rest, Company) || !HexReadLenString(rest, Annotation) ||
        !HexReadBytes(rest, guid, kGuidLen) || !HexReadBytes(rest, digest, kDigestLen) ||
        std::memcmp(digest, computed, kDigestLen) != 0)
      return fail();
    GUID = GuidFromBytes(guid);
    Version = 2;
  }
  return true;
}

// The GUID bytes in the order the forms store them, as hex.
std::string TEncKey::GetGUIDString() const {
  uint8_t guid[kGuidLen];
  GuidToBytes(GUID, guid);
  return BytesToHex(guid, kGuidLen);
}

// The parts as raw bytes, for example the PEM text of an OpenSSL key.
std::string TEncKey::GetBinaryData1String() const { return std::string(FData1.begin(), FData1.end()); }
std::string TEncKey::GetBinaryData2String() const { return std::string(FData2.begin(), FData2.end()); }

}  // namespace pvpad
