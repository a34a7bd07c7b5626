#pragma once
// Frame blocks handed out to hosts by the array exports. A block lives until
// the host frees it, the next capture start, clearBioData or the shut-down.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pvpad {

class TBioDataExportManager {
 public:
  TBioDataExportManager() = default;
  ~TBioDataExportManager() { FreeAll(); }
  TBioDataExportManager(const TBioDataExportManager&) = delete;
  TBioDataExportManager& operator=(const TBioDataExportManager&) = delete;

  // A zeroed block of size bytes; none for a size of 0 or less, or when memory runs out.
  void* AllocateMemory(int32_t size);
  // Frees a block handed out and not yet freed; anything else is ignored.
  void FreeMemory(void* ptr);
  void FreeAll();
  // Blocks handed out and not yet freed.
  int LiveBlocks() const;

 private:
  struct TBioDataExportBlock {
    std::unique_ptr<std::byte[]> Data;
    const void* Address;
  };
  mutable std::mutex cs;
  std::vector<TBioDataExportBlock> Data;
};

}  // namespace pvpad
