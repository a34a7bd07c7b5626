#pragma once
// The configuration window.
#include <atomic>

namespace pvpad {

// The window's "cancelled" flag: False at load, set when the user cancels.
std::atomic<bool>& ConfigWindowCancelled();

}  // namespace pvpad
