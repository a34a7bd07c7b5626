/*
 * Builds a table of ink shades by blending each colour channel of the ink colour towards white,
 * and keeps one shared table that callers receive as a shared pointer. A rebuild swaps in a new
 * table under the lock, while earlier holders keep theirs.
 */
#include "record/SignaturePalette.h"

#include <cmath>
#include <mutex>

#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

std::mutex g_paletteLock;  // guards g_palette; a leaf lock
std::shared_ptr<const TSignaturePalette> g_palette;  // lives from first use to process exit

}  // namespace

void TSignaturePalette::makePalette(uint32_t inkColor) {
  for (int i = 0; i <= kLast; ++i) {
    // The blend weight a rises from 0 at index 0 (pure ink) to 1 at kLast (white): with i = 256,
    // sqrt(0.25) = 0.5 and 0.5^0.45 ≈ 0.73, so that shade lies about three quarters of the way to
    // white.
    const float a = std::pow(std::sqrt(float(i) / float(kLast)), 0.45f);
    uint32_t color = 0;
    for (int shift : {0, 8, 16}) {
      const double c = double((inkColor >> shift) & 0xFF);
      const double value = 255.0 * double(a) + (1.0 - double(a)) * c;
      color |= uint32_t(std::nearbyint(value)) << shift;
    }
    FPalette[size_t(i)] = color;
  }
}

uint32_t TSignaturePalette::GetColor(int colorIndex) const {
  return colorIndex < 0 || colorIndex > kLast ? kWhite : FPalette[size_t(colorIndex)];
}

std::shared_ptr<const TSignaturePalette> GetSignaturePalette() {
  std::scoped_lock lock(g_paletteLock);
  if (!g_palette) {
    const DriverGlobals* g = InstalledGlobals();
    // Without installed globals the ink colour is 0, which is black.
    g_palette = std::make_shared<const TSignaturePalette>(g ? g->SignatureColor.load() : 0);
  }
  return g_palette;
}

void RebuildSignaturePalette(uint32_t inkColor) {
  // The new table is computed before the lock is taken, so the lock is held only for the swap.
  auto palette = std::make_shared<const TSignaturePalette>(inkColor);
  std::scoped_lock lock(g_paletteLock);
  g_palette = std::move(palette);
}

}  // namespace pvpad
