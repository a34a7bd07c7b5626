#pragma once
// The driver's globals for a fuzz target: a root made and installed at the
// first input, with the biodata lock, kept for the process.
#include <memory>
#include <mutex>

#include "driver/LibraryRoot.h"
#include "state/DriverGlobals.h"

namespace pvpad {

inline DriverGlobals& FuzzGlobals() {
  static TLibraryRoot* const root = [] {
    static TLibraryRoot r;
    InstallLibraryRoot(&r);
    Globals().BioDataLock = std::make_unique<std::mutex>();
    return &r;
  }();
  (void)root;
  return Globals();
}

}  // namespace pvpad
