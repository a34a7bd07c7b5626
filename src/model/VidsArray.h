#pragma once
// Growable lists of USB vendor ids. The three process-wide lists are built in
// place when first asked for and hold no resource, so they need no destructor
// and stay valid while the library unloads.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace pvpad {

class TVidsArray {
 public:
  static constexpr int kCapacity = 64;

  TVidsArray() = default;
  explicit TVidsArray(std::span<const uint32_t> initial);

  // Appends the id; False when the list is full (the id is then not known).
  bool Add(uint32_t vid);
  bool IsValid(uint32_t vid) const;
  int Count() const;
  std::vector<uint32_t> Ids() const;

 private:
  mutable std::mutex FLock;
  std::array<uint32_t, kCapacity> FVIDS{};
  int FCount = 0;
};

// List A: the pads of the first and third generation.
TVidsArray& PadVids();
// List B: the models.
TVidsArray& ModelVids();
// List C: a further vendor of the models.
TVidsArray& ExtraModelVids();

// The driver option that adds a vendor id: appends it to lists A and B.
bool AddPadVendorId(uint32_t vid);

}  // namespace pvpad
