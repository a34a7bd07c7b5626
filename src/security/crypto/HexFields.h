#pragma once
// Field codec of the key containers and key records: bytes as two upper-case
// hexadecimal digits, 16-bit values low byte first, 16-bit length prefixes;
// the same layout as raw bytes for the binary form. Strings are 8-bit byte strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pvpad::crypto {

// Writers: each returns S with the field appended.
std::string HexAppendByte(const std::string& S, uint8_t B);
std::string HexAppendWord(const std::string& S, uint16_t W);
std::string HexAppendLenBytes(const std::string& S, const void* Buf, uint16_t Count);
std::string HexAppendBytes(const std::string& S, const void* Buf, uint16_t Count);
std::string HexAppendLenString(const std::string& S, const std::string& T);

// Readers consume digits from the front of S. A pair that is no hexadecimal
// number reads as 0 and still counts as read.
bool HexReadByte(std::string& S, uint8_t& B);
bool HexReadWord(std::string& S, uint16_t& W);
bool HexReadLenBytes(std::string& S, std::vector<uint8_t>& Buf, uint16_t& Size);
bool HexReadBytes(std::string& S, void* Buf, uint16_t Count);
bool HexReadLenString(std::string& S, std::string& T);

// Binary writers advance P; the caller has sized the buffer.
void BinWriteLenBytes(uint8_t*& P, const void* Buf, uint16_t Count);
void BinWriteBytes(uint8_t*& P, const void* Buf, uint16_t Count);
void BinWriteLenString(uint8_t*& P, const std::string& T);

// Binary readers over Data[0, DataSize) with the cursor Pos. Pos advances by the
// field's claimed size even when the data is short (so it may pass DataSize), but
// nothing beyond DataSize is ever read.
bool BinReadLenBytes(const uint8_t* Data, size_t DataSize, size_t& Pos, std::vector<uint8_t>& Buf,
                     uint16_t& Size);
bool BinReadBytes(const uint8_t* Data, size_t DataSize, size_t& Pos, void* Dest, uint16_t Count);
bool BinReadLenString(const uint8_t* Data, size_t DataSize, size_t& Pos, std::string& T);

std::string BytesToHex(const void* Buf, int32_t Count);
std::string StringToHex(const std::string& S);
// Odd text length gives an empty result.
std::vector<uint8_t> HexToBytes(const std::string& Hex);
std::string HexToString(const std::string& Hex);

// Value of one hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);

}  // namespace pvpad::crypto
