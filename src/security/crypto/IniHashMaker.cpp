/*
 * Feeds configuration data into a running SHA-512 digest and can mirror the same bytes into an
 * append-only log file. The hasher must be in its initialized state for AddData and GetHash;
 * GetHash finishes and burns it, so Clear is needed before the next round.
 */
#include "security/crypto/IniHashMaker.h"

#include <fstream>

#include "platform/Paths.h"
#include "security/crypto/HashByName.h"

namespace pvpad {

void TIniHashMakerBase::EnableLog(const std::string& logFile) {
  FLogFile = logFile;
  FLogEnabled = true;
  // Removes any earlier log, so each enabled session writes a new one.
  platform::DeleteFile(logFile);
}

// Logs only while both logging and hashing are enabled and a file name is set.
void TIniHashMakerBase::LogData(std::string_view data) const {
  if (!FLogEnabled || !FEnabled || FLogFile.empty()) return;
  // Opened for every call, so the log is complete even if the process dies.
  std::ofstream out(FLogFile, std::ios::binary | std::ios::app);
  if (out) out.write(data.data(), std::streamsize(data.size()));
}

}  // namespace pvpad

namespace pvpad {

TIniHashMakerStream::TIniHashMakerStream() {
  std::string name = "SHA-512";
  FHasher = crypto::CreateHashByName(name);
  FHasher->Init();
}

TIniHashMakerStream::~TIniHashMakerStream() {
  if (FHasher) FHasher->Burn();
}

// Burn before Init drops any data fed so far.
void TIniHashMakerStream::Clear() {
  FHasher->Burn();
  FHasher->Init();
}

void TIniHashMakerStream::AddData(std::string_view data) {
  // Logged before the enabled check; LogData itself writes nothing while hashing is disabled.
  LogData(data);
  if (!FEnabled) return;
  // Fed in pieces that fit the hash's 32-bit size parameter.
  constexpr size_t kChunk = 0x40000000;
  while (!data.empty()) {
    const size_t n = data.size() < kChunk ? data.size() : kChunk;
    FHasher->Update(data.data(), uint32_t(n));
    data.remove_prefix(n);
  }
}

// Final burns the hasher, so a second GetHash or a later AddData raises EDCP_hash until Clear is
// called. All 64 digest bytes give 128 upper-case hex digits.
std::string TIniHashMakerStream::GetHash() {
  uint8_t digest[64] = {};
  FHasher->Final(digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(128);
  for (uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace pvpad
