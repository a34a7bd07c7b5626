#pragma once
// Waits for an effect the code under test brings about: true once `done`
// holds, false after `guard`. The guard only ends a hang; tests that need
// one thing before another use the virtual pads' holds instead.
#include <chrono>
#include <thread>

namespace pvpad::test {

inline constexpr std::chrono::seconds kHangGuard{30};

template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds guard = kHangGuard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace pvpad::test
