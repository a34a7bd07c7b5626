/*
 * Checks the field codecs against fixed cases and outside oracles: hex writers and readers, binary
 * length-prefixed fields, a CRC-32 variant and Base64. Hex readers take the text by reference and
 * consume the fields they parse from its front. Binary readers instead advance a caller-held
 * cursor. Both forms write 16-bit length and word fields low byte first. The CRC is compared with
 * zlib, and Base64 with the RFC 4648 examples and OpenSSL's EVP_EncodeBlock.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "OracleSupport.h"
#include "security/crypto/Base64.h"
#include "security/crypto/Crc32.h"
#include "security/crypto/HexFields.h"

namespace pvpad::crypto {
namespace {

// Words are written low byte first, so 0x1234 becomes "3412". A length prefix is such a word, so
// "AB" becomes "0200" followed by "4142".
TEST(HexFields, WritersLayOutLowByteFirst) {
  EXPECT_EQ(HexAppendWord("", 0x1234), "3412");
  EXPECT_EQ(HexAppendWord("", 0x00FF), "FF00");
  EXPECT_EQ(HexAppendLenString("", "AB"), "02004142");
  EXPECT_EQ(HexAppendLenString("", ""), "0000");
  // Writers return the given prefix with the new field appended, in uppercase hex.
  EXPECT_EQ(HexAppendByte("x", 0xAB), "xAB");
  const uint8_t bytes[] = {0x00, 0x7F, 0xFE};
  EXPECT_EQ(HexAppendLenBytes("", bytes, 3), "0300007FFE");
  EXPECT_EQ(HexAppendBytes("", bytes, 3), "007FFE");
  EXPECT_EQ(HexAppendBytes("", nullptr, 0), "");
}

// Each case lists the input, the result, the byte read and the text left over. A byte is read only
// when at least two characters remain, and those two are then consumed. A pair with any non-hex
// character reads as 0 yet still succeeds: "1g" gives 0, not 0x10.
TEST(HexFields, ReadByteCases) {
  struct Case {
    std::string in;
    bool ok;
    uint8_t value;
    std::string left;
  } cases[] = {
      {"zz12", true, 0, "12"}, {"1", false, 0, "1"}, {"", false, 0, ""},
      {"ab", true, 0xAB, ""},  {"AB", true, 0xAB, ""}, {"1g", true, 0, ""}, {"FFx", true, 0xFF, "x"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // The 0x55 seed shows that the byte is set to 0 even when the read fails, as in the "1" and ""
    // cases.
    uint8_t b = 0x55;
    EXPECT_EQ(HexReadByte(s, b), c.ok) << c.in;
    EXPECT_EQ(b, c.value) << c.in;
    EXPECT_EQ(s, c.left) << c.in;
  }
}

TEST(HexFields, ReadersRoundTripAndReportShortText) {
  std::string s = "FF00";
  uint16_t w = 0;
  EXPECT_TRUE(HexReadWord(s, w));
  // "FF00" is read low byte first, giving 0x00FF.
  EXPECT_EQ(w, 0x00FF);

  s = "0000";
  // Seeded with "junk" to show that a zero-length field replaces the target with an empty string.
  std::string t = "junk";
  EXPECT_TRUE(HexReadLenString(s, t));
  EXPECT_EQ(t, "");

  // The record is "0700" + "0500" + "68656C6C6F". Reading the fields back in write order consumes
  // the whole text.
  std::string rec = HexAppendLenString(HexAppendWord("", 7), "hello");
  uint16_t v = 0;
  EXPECT_TRUE(HexReadWord(rec, v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(HexReadLenString(rec, t));
  EXPECT_EQ(t, "hello");
  EXPECT_EQ(rec, "");

  // The length claims 5 bytes, the text holds 2 and half a pair: the whole pairs are kept.
  s = "05004142F";
  EXPECT_FALSE(HexReadLenString(s, t));
  EXPECT_EQ(t, "AB");

  // The old contents {1,2,3} must be replaced, not appended to.
  std::vector<uint8_t> buf = {1, 2, 3};
  uint16_t size = 0;
  s = "0300AABBCC";
  EXPECT_TRUE(HexReadLenBytes(s, buf, size));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(buf, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  s = "0000";
  EXPECT_TRUE(HexReadLenBytes(s, buf, size));
  EXPECT_TRUE(buf.empty());
  // "03" is shorter than a length word, so the read fails before touching buf.
  s = "03";
  buf = {9};
  EXPECT_FALSE(HexReadLenBytes(s, buf, size));
  EXPECT_EQ(buf, std::vector<uint8_t>{9});  // untouched when the length cannot be read
  // The claim is 4 bytes but only 2 are present, so the read fails.
  s = "0400AABB";
  EXPECT_FALSE(HexReadLenBytes(s, buf, size));

  // Four bytes are requested from text holding two: the call fails, yet the two available bytes
  // are still stored.
  uint8_t out[4] = {};
  s = "0102";
  EXPECT_FALSE(HexReadBytes(s, out, 4));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
}

TEST(HexFields, WholeBufferConversions) {
  // Odd-length text gives an empty result, not the whole pairs ("414" does not give "A").
  EXPECT_EQ(HexToString("414"), "");
  EXPECT_EQ(HexToString("4142"), "AB");
  EXPECT_EQ(HexToString("6a6B"), "jk");
  // The invalid pair "4G" becomes a zero byte; the next pair still decodes to 'B'.
  EXPECT_EQ(HexToString("4G42"), std::string("\0B", 2));
  const uint8_t b[] = {0xDE, 0xAD, 0xbe, 0xef, 0x0a};
  EXPECT_EQ(BytesToHex(b, 5), "DEADBEEF0A");
  EXPECT_EQ(BytesToHex(b, 0), "");
  // A negative count is treated like zero.
  EXPECT_EQ(BytesToHex(b, -3), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // All 256 byte values survive the round trip through hex.
  EXPECT_EQ(HexToString(StringToHex(all)), all);
}

TEST(BinFields, WriteThenReadBack) {
  uint8_t buf[64];
  uint8_t* p = buf;
  const uint8_t key[] = {9, 8, 7};
  // Each writer advances p past what it wrote: 2+3 for the key, 2+2 for "hi", then 2 raw bytes, 11
  // in all.
  BinWriteLenBytes(p, key, 3);
  BinWriteLenString(p, "hi");
  BinWriteBytes(p, key, 2);
  ASSERT_EQ(p - buf, 2 + 3 + 2 + 2 + 2);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[1], 0);

  // pos is the read cursor; every reader advances it past the field it consumed.
  size_t pos = 0, n = static_cast<size_t>(p - buf);
  std::vector<uint8_t> got;
  uint16_t size = 0;
  std::string s;
  uint8_t two[2];
  EXPECT_TRUE(BinReadLenBytes(buf, n, pos, got, size));
  EXPECT_EQ(got, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_TRUE(BinReadLenString(buf, n, pos, s));
  EXPECT_EQ(s, "hi");
  EXPECT_TRUE(BinReadBytes(buf, n, pos, two, 2));
  EXPECT_EQ(pos, n);
  // Reading past the end fails but still moves pos by the requested count (n to n+1). The null
  // destination is not written here.
  EXPECT_FALSE(BinReadBytes(buf, n, pos, nullptr, 1));
  EXPECT_EQ(pos, n + 1);
}

TEST(BinFields, ShortDataFailsWithoutReadingPastTheEnd) {
  // A length field larger than the data: false, no buffer, cursor past the claim.
  const uint8_t data[] = {0x10, 0x00, 1, 2, 3};
  size_t pos = 0;
  std::vector<uint8_t> got = {5};
  uint16_t size = 0;
  EXPECT_FALSE(BinReadLenBytes(data, sizeof data, pos, got, size));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(size, 0x10);
  EXPECT_EQ(pos, 2u + 0x10);
  // Further reads from a cursor already past the end stay false.
  EXPECT_FALSE(BinReadLenBytes(data, sizeof data, pos, got, size));
  // A failed read still advances the cursor by the 2-byte length field.
  EXPECT_EQ(pos, 2u + 0x10 + 2);
  std::string s;
  pos = 0;
  // From offset 0 the 16-byte claim again exceeds the data.
  EXPECT_FALSE(BinReadLenString(data, sizeof data, pos, s));
  pos = 4;
  EXPECT_FALSE(BinReadLenString(data, sizeof data, pos, s));  // one byte of length only
  // Copies into a heap buffer of the exact size, so the sanitizer sees any over-read.
  std::vector<uint8_t> exact(data, data + sizeof data);
  pos = 0;
  EXPECT_FALSE(BinReadLenBytes(exact.data(), exact.size(), pos, got, size));
}

// The non-inverted CRC-32: start at 0 with no final flip. "123456789" gives 0x2DFD2D88.
TEST(Crc32, CheckValueOfThisVariant) {
  std::string s = "123456789";
  EXPECT_EQ(Crc32UpdateBuffer(s.data(), s.size(), 0), 0x2DFD2D88u);
  uint32_t crc = 0;
  // The per-byte form takes the byte first and the running CRC second, and must match the buffer
  // form.
  for (char c : s) crc = Crc32Update(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(crc, 0x2DFD2D88u);
}

// zlib's CRC-32 is the inverted form: start and end with all bits flipped.
TEST(Crc32, MatchesZlibOnRandomData) {
  for (size_t len : {0, 1, 7, 64, 1000, 4097}) {
    auto data = pvpad::test::SeededBytes(len, static_cast<uint32_t>(len));
    // Starting at 0xFFFFFFFF and inverting the result turns this variant into zlib's standard
    // CRC-32.
    uint32_t ours = ~Crc32UpdateBuffer(data.data(), data.size(), 0xFFFFFFFFu);
    uint32_t theirs = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(ours, theirs) << len;
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> v[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                                                   {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                   {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, text] : v) {
    EXPECT_EQ(EncodeBase64String(plain), text);
    EXPECT_EQ(DecodeBase64String(text), plain);
  }
}

TEST(Base64, BufferFormsAndOpenSsl) {
  for (size_t len = 0; len < 70; ++len) {
    auto data = pvpad::test::SeededBytes(len, static_cast<uint32_t>(len + 3));
    // The text is sized exactly to the padded length, so the encoder must write no more than that.
    // For len=4, (4+2)/3*4 = 8 characters.
    std::string text((len + 2) / 3 * 4, '\0');
    EXPECT_EQ(EncodeBase64Buffer(data.data(), text.data(), static_cast<uint32_t>(len)), text.size());
    // EVP_EncodeBlock appends a NUL terminator, hence the extra byte.
    std::vector<unsigned char> ossl(text.size() + 1);
    EVP_EncodeBlock(ossl.data(), data.data(), static_cast<int>(len));
    EXPECT_EQ(text, std::string(reinterpret_cast<char*>(ossl.data()))) << len;
    // Room for the most bytes the groups can hold. The decoder returns the real length with
    // padding excluded: 8 characters fill a 6-byte buffer but return 4.
    std::vector<uint8_t> back(text.size() / 4 * 3);
    EXPECT_EQ(DecodeBase64Buffer(text.data(), back.data(), static_cast<uint32_t>(text.size())), len);
    back.resize(len);
    EXPECT_EQ(back, data);
  }
}

TEST(Base64, DecoderToleratesAnyText) {
  // Trailing characters after the last whole group are ignored; foreign characters read as 0.
  EXPECT_EQ(DecodeBase64String("Zm9vYg==Zm"), "foob");
  // Two characters make no whole group, so nothing is decoded.
  EXPECT_EQ(DecodeBase64String("Zm"), "");
  // Four padding characters still decode to one byte.
  EXPECT_EQ(DecodeBase64String("====").size(), 1u);
  // Padding inside the text does not end decoding: "Zg==" gives "f", then "Zm8=" gives "fo".
  EXPECT_EQ(DecodeBase64String("Zg==Zm8="), "ffo");
  // Four characters outside the alphabet still form a group and yield 3 bytes.
  EXPECT_EQ(DecodeBase64String("\xff\x80!!").size(), 3u);
}

}  // namespace
}  // namespace pvpad::crypto
