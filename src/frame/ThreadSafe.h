/*
 * Wraps a bool in std::atomic so one thread can Set it while others Get it without a lock.
 */
#pragma once
// Values shared between threads.
#include <atomic>

namespace pvpad {

class TThreadSafeBoolean {
 public:
  explicit TThreadSafeBoolean(bool value = false) : FValue(value) {}
  bool Get() const { return FValue.load(); }
  void Set(bool value) { FValue.store(value); }

 private:
  std::atomic<bool> FValue;
};

}  // namespace pvpad
