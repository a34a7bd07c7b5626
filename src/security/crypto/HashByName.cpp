/*
 * Maps an algorithm name to a new hash object and builds one-call helpers on it: a raw digest of
 * one buffer and an upper-case hex digest of one or several strings. Unknown names fall back to
 * SHA-256 and the name is rewritten, which only the by-reference forms pass back.
 */
#include "security/crypto/HashByName.h"

#include "security/crypto/HexFields.h"

namespace pvpad::crypto {

// Names are compared exactly, case included.
std::unique_ptr<TDCP_hash> CreateHashByName(std::string& AlgorithmName) {
  if (AlgorithmName == "SHA-512") return std::make_unique<TDCP_sha512>();
  if (AlgorithmName == "SHA-384") return std::make_unique<TDCP_sha384>();
  if (AlgorithmName == "RIPEMD-128") return std::make_unique<TDCP_ripemd128>();
  if (AlgorithmName == "RIPEMD-160") return std::make_unique<TDCP_ripemd160>();
  if (AlgorithmName == "Tiger") return std::make_unique<TDCP_tiger>();
  if (AlgorithmName == "MD5") return std::make_unique<TDCP_md5>();
  AlgorithmName = "SHA-256";
  return std::make_unique<TDCP_sha256>();
}

// Builds a throwaway hash only to ask its size; 512 bits gives 64.
uint16_t GetHashSizeByName(std::string& AlgorithmName) {
  return static_cast<uint16_t>(CreateHashByName(AlgorithmName)->GetHashSize() / 8);
}

void HashBuffer(void* Digest, const void* Buffer, uint32_t Size, std::string& AlgorithmName) {
  auto h = CreateHashByName(AlgorithmName);
  h->Init();
  h->Update(Buffer, Size);
  h->Final(Digest);
}

std::string HashStringToHexRef(const std::string& S, std::string& AlgorithmName) {
  return HashStringsToHex({S}, AlgorithmName);
}

std::string HashStringToHex(const std::string& S, std::string AlgorithmName) {
  return HashStringToHexRef(S, AlgorithmName);
}

// Strings are fed one after another with no separator, so {"ab", "c"} and {"a", "bc"} give the
// same digest. digest holds 64 bytes, the largest size; only the hash's own length is turned into
// hex.
std::string HashStringsToHex(const std::vector<std::string>& Strings, std::string& AlgorithmName) {
  auto h = CreateHashByName(AlgorithmName);
  h->Init();
  for (const std::string& s : Strings) h->UpdateStr(s);
  uint8_t digest[64];
  int bytes = h->GetHashSize() / 8;
  h->Final(digest);
  return BytesToHex(digest, bytes);
}

}  // namespace pvpad::crypto
