/*
 * Hands out zero-filled byte blocks to hosts and keeps each one, under the lock cs, until the host
 * frees it by address or FreeAll drops every entry. LiveBlocks counts the blocks not yet freed.
 */
#include "devices/BioDataExport.h"

#include <new>

namespace pvpad {

void* TBioDataExportManager::AllocateMemory(int32_t size) {
  // A zero or negative size gives null, the same answer a failed allocation gives.
  if (size <= 0) return nullptr;
  // Allocated before the lock is taken; a host asking for too much gets none.
  std::unique_ptr<std::byte[]> block;
  try {
    block = std::make_unique<std::byte[]>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  void* address = block.get();
  std::scoped_lock lock(cs);
  try {
    // If the list cannot grow, the new entry and its block are destroyed with the exception, so
    // nothing is kept and the host gets null.
    Data.push_back({std::move(block), address, false});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return address;
}

void TBioDataExportManager::FreeMemory(void* ptr) {
  if (!ptr) return;
  std::scoped_lock lock(cs);
  for (TBioDataExportBlock& b : Data) {
    // A freed entry stays in the list with Freed set until FreeAll, so freeing an address again
    // finds no live block and does nothing.
    if (!b.Freed && b.Address == ptr) {
      b.Data.reset();
      b.Freed = true;
    }
  }
}

void TBioDataExportManager::FreeAll() {
  std::scoped_lock lock(cs);
  Data.clear();
}

int TBioDataExportManager::LiveBlocks() const {
  std::scoped_lock lock(cs);
  int n = 0;
  for (const TBioDataExportBlock& b : Data) n += b.Freed ? 0 : 1;
  return n;
}

}  // namespace pvpad
