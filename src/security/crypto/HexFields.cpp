/*
 * Encodes and decodes the fields of the key formats, in hex text that is consumed from the front
 * of a string and in raw bytes read through a bounds-checked cursor. Writers return a new string
 * or advance a pointer; readers report short input by returning false while still taking whatever
 * whole fields or pairs were there.
 */
#include "security/crypto/HexFields.h"

#include <cstring>

namespace pvpad::crypto {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Grows out once and fills it in place, high nibble first: 0xA5 becomes "A5".
void AppendHex(std::string& out, const uint8_t* p, size_t n) {
  size_t at = out.size();
  out.resize(at + 2 * n);
  for (size_t i = 0; i < n; ++i) {
    out[at + 2 * i] = kDigits[p[i] >> 4];
    out[at + 2 * i + 1] = kDigits[p[i] & 15];
  }
}

// A pair that is not a whole hexadecimal number reads as 0.
uint8_t PairValue(char hi, char lo) {
  int h = HexDigitValue(hi), l = HexDigitValue(lo);
  if (h < 0 || l < 0) return 0;
  return static_cast<uint8_t>(h * 16 + l);
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string HexAppendByte(const std::string& S, uint8_t B) {
  std::string r = S;
  AppendHex(r, &B, 1);
  return r;
}

std::string HexAppendWord(const std::string& S, uint16_t W) {
  // Low byte first: 0x1234 is written as "3412".
  uint8_t b[2] = {static_cast<uint8_t>(W & 0xFF), static_cast<uint8_t>(W >> 8)};
  std::string r = S;
  AppendHex(r, b, 2);
  return r;
}

std::string HexAppendLenBytes(const std::string& S, const void* Buf, uint16_t Count) {
  return HexAppendBytes(HexAppendWord(S, Count), Buf, Count);
}

std::string HexAppendBytes(const std::string& S, const void* Buf, uint16_t Count) {
  std::string r = S;
  if (Count > 0) AppendHex(r, static_cast<const uint8_t*>(Buf), Count);
  return r;
}

std::string HexAppendLenString(const std::string& S, const std::string& T) {
  // Lengths are 16-bit: a longer string is written with its first 65,535 bytes.
  uint16_t n = static_cast<uint16_t>(T.size() > 0xFFFF ? 0xFFFF : T.size());
  return HexAppendLenBytes(S, T.data(), n);
}

bool HexReadByte(std::string& S, uint8_t& B) {
  // Too short: S is left as is.
  if (S.size() < 2) {
    B = 0;
    return false;
  }
  B = PairValue(S[0], S[1]);
  S.erase(0, 2);
  return true;
}

// If only the low byte is there, it is consumed and W stays unchanged.
bool HexReadWord(std::string& S, uint16_t& W) {
  uint8_t lo = 0, hi = 0;
  if (!HexReadByte(S, lo)) return false;
  if (!HexReadByte(S, hi)) return false;
  W = static_cast<uint16_t>(lo | (hi << 8));
  return true;
}

// Size is set from the prefix before the data is checked; on short data Buf keeps n bytes, of
// which the unread tail stays zero.
bool HexReadLenBytes(std::string& S, std::vector<uint8_t>& Buf, uint16_t& Size) {
  uint16_t n = 0;
  if (!HexReadWord(S, n)) return false;
  Size = n;
  Buf.assign(n, 0);
  return n == 0 || HexReadBytes(S, Buf.data(), n);
}

bool HexReadBytes(std::string& S, void* Buf, uint16_t Count) {
  auto* out = static_cast<uint8_t*>(Buf);
  // Consume all whole pairs at once rather than erasing from the front per byte.
  size_t have = S.size() / 2;
  // On short input the pairs there are still consumed and a single trailing digit remains in S.
  size_t take = have < Count ? have : Count;
  for (size_t i = 0; i < take; ++i) out[i] = PairValue(S[2 * i], S[2 * i + 1]);
  S.erase(0, 2 * take);
  return take == Count;
}

bool HexReadLenString(std::string& S, std::string& T) {
  T.clear();
  uint16_t n = 0;
  if (!HexReadWord(S, n)) return false;
  size_t have = S.size() / 2;
  size_t take = have < n ? have : n;
  T.resize(take);
  for (size_t i = 0; i < take; ++i) T[i] = static_cast<char>(PairValue(S[2 * i], S[2 * i + 1]));
  S.erase(0, 2 * take);
  return take == n;
}

void BinWriteLenBytes(uint8_t*& P, const void* Buf, uint16_t Count) {
  P[0] = static_cast<uint8_t>(Count & 0xFF);
  P[1] = static_cast<uint8_t>(Count >> 8);
  P += 2;
  BinWriteBytes(P, Buf, Count);
}

void BinWriteBytes(uint8_t*& P, const void* Buf, uint16_t Count) {
  if (Count > 0) std::memcpy(P, Buf, Count);
  P += Count;
}

void BinWriteLenString(uint8_t*& P, const std::string& T) {
  uint16_t n = static_cast<uint16_t>(T.size() > 0xFFFF ? 0xFFFF : T.size());
  BinWriteLenBytes(P, T.data(), n);
}

namespace {
// Pos is compared first so that DataSize - Pos cannot wrap round when Pos is past the end.
bool Remains(size_t DataSize, size_t Pos, size_t n) { return Pos <= DataSize && DataSize - Pos >= n; }
}  // namespace

bool BinReadLenBytes(const uint8_t* Data, size_t DataSize, size_t& Pos, std::vector<uint8_t>& Buf,
                     uint16_t& Size) {
  // Short header: Pos still moves by 2 and Size is left unchanged.
  if (!Remains(DataSize, Pos, 2)) {
    Pos += 2;
    return false;
  }
  Size = static_cast<uint16_t>(Data[Pos] | (Data[Pos + 1] << 8));
  Pos += 2;
  bool ok = Remains(DataSize, Pos, Size);
  if (ok)
    Buf.assign(Data + Pos, Data + Pos + Size);
  else
    Buf.clear();
  Pos += Size;
  return ok;
}

bool BinReadBytes(const uint8_t* Data, size_t DataSize, size_t& Pos, void* Dest, uint16_t Count) {
  bool ok = Remains(DataSize, Pos, Count);
  // A null Dest only skips Count bytes.
  if (ok && Dest != nullptr && Count > 0) std::memcpy(Dest, Data + Pos, Count);
  Pos += Count;
  return ok;
}

bool BinReadLenString(const uint8_t* Data, size_t DataSize, size_t& Pos, std::string& T) {
  uint8_t len[2] = {0, 0};
  if (!BinReadBytes(Data, DataSize, Pos, len, 2)) return false;
  uint16_t n = static_cast<uint16_t>(len[0] | (len[1] << 8));
  // T gets n characters before the check, so on short data it holds n NUL characters.
  T.assign(n, '\0');
  return BinReadBytes(Data, DataSize, Pos, T.data(), n);
}

std::string BytesToHex(const void* Buf, int32_t Count) {
  std::string r;
  if (Count > 0) AppendHex(r, static_cast<const uint8_t*>(Buf), static_cast<size_t>(Count));
  return r;
}

std::string StringToHex(const std::string& S) {
  std::string r;
  AppendHex(r, reinterpret_cast<const uint8_t*>(S.data()), S.size());
  return r;
}

std::vector<uint8_t> HexToBytes(const std::string& Hex) {
  std::vector<uint8_t> r;
  if (Hex.size() % 2 != 0) return r;
  r.resize(Hex.size() / 2);
  for (size_t i = 0; i < r.size(); ++i) r[i] = PairValue(Hex[2 * i], Hex[2 * i + 1]);
  return r;
}

std::string HexToString(const std::string& Hex) {
  std::vector<uint8_t> b = HexToBytes(Hex);
  return std::string(b.begin(), b.end());
}

}  // namespace pvpad::crypto
