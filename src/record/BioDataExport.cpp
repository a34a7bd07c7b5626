#include "record/BioDataExport.h"

#include <new>
#include <vector>

namespace pvpad {

void* TBioDataExportManager::AllocateMemory(int32_t size) {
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
    Data.push_back({std::move(block), address});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return address;
}

void TBioDataExportManager::FreeMemory(void* ptr) {
  if (!ptr) return;
  std::scoped_lock lock(cs);
  // A freed block leaves the list at once, so a host that frees every block
  // it asked for never makes the list grow; a second free finds nothing.
  std::erase_if(Data, [ptr](const TBioDataExportBlock& b) { return b.Address == ptr; });
}

void TBioDataExportManager::FreeAll() {
  std::scoped_lock lock(cs);
  Data.clear();
}

int TBioDataExportManager::LiveBlocks() const {
  std::scoped_lock lock(cs);
  return static_cast<int>(Data.size());
}

}  // namespace pvpad
