/*
 * Keeps the key-pair items in one mutex-guarded name=value list shared by every memory store in
 * the process. Stores with the same identity therefore see each other's pair until the process
 * ends or ClearKeyPairMemoryStore runs.
 */
#include "security/encryptors/KeyPairStorageMemory.h"

#include <algorithm>
#include <mutex>

#include "base/AnsiStringList.h"

namespace pvpad {
namespace {

// One list for the process, made by the first memory store.
struct TKeyPairMemoryList {
  std::mutex Lock;
  TAnsiStringList List;
};

TKeyPairMemoryList& MemoryList() {
  // A function-local static, built once on first call and safe to reach from concurrent first
  // calls.
  static TKeyPairMemoryList list;
  return list;
}

}  // namespace

TKeyPairStorageMemory::TKeyPairStorageMemory(PKeyPairStorageId PStorageId, bool PasswordRequired)
    : TKeyPairStorageBase(PStorageId, PasswordRequired) {
  // Runs after the base constructor has set both names.
  std::replace(FCertFileName.begin(), FCertFileName.end(), '.', '_');
  std::replace(FKeyFileName.begin(), FKeyFileName.end(), '.', '_');
}

void TKeyPairStorageMemory::WriteData(const std::string& Name, const std::string& Data) {
  TKeyPairMemoryList& m = MemoryList();
  std::scoped_lock hold(m.Lock);
  m.List.SetValues(Name, Data);
}

bool TKeyPairStorageMemory::ReadData(const std::string& Name, std::string& Data) {
  TKeyPairMemoryList& m = MemoryList();
  std::scoped_lock hold(m.Lock);
  Data = m.List.Values(Name);
  // An empty value reads as missing, exactly like an absent name.
  return !Data.empty();
}

void ClearKeyPairMemoryStore() {
  TKeyPairMemoryList& m = MemoryList();
  std::scoped_lock hold(m.Lock);
  m.List.Clear();
}

}  // namespace pvpad
