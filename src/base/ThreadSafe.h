#pragma once
// A flag and a counter shared by the search and preview threads. Every access
// takes the value's own lock and nothing else is locked inside it.
#include <cstdint>
#include <mutex>

namespace pvpad {

class TThreadSafeBoolean {
 public:
  TThreadSafeBoolean() = default;
  explicit TThreadSafeBoolean(bool initialValue) : FValue(initialValue) {}
  TThreadSafeBoolean(const TThreadSafeBoolean&) = delete;
  TThreadSafeBoolean& operator=(const TThreadSafeBoolean&) = delete;

  bool Value() const {
    std::scoped_lock lock(fvCS);
    return FValue;
  }
  void SetValue(bool value) {
    std::scoped_lock lock(fvCS);
    FValue = value;
  }
  bool Get() const { return Value(); }
  void Set(bool value) { SetValue(value); }

 private:
  mutable std::mutex fvCS;
  bool FValue = false;
};

class TThreadSafeInteger {
 public:
  TThreadSafeInteger() = default;
  explicit TThreadSafeInteger(int32_t initialValue) : FValue(initialValue) {}
  TThreadSafeInteger(const TThreadSafeInteger&) = delete;
  TThreadSafeInteger& operator=(const TThreadSafeInteger&) = delete;

  int32_t Value() const {
    std::scoped_lock lock(fvCS);
    return FValue;
  }
  void SetValue(int32_t value) {
    std::scoped_lock lock(fvCS);
    FValue = value;
  }
  // Each returns the new value; the arithmetic wraps at 32 bits as the
  // original's did, without signed overflow.
  int32_t Inc(int32_t n = 1) {
    std::scoped_lock lock(fvCS);
    FValue = int32_t(uint32_t(FValue) + uint32_t(n));
    return FValue;
  }
  int32_t Dec() {
    std::scoped_lock lock(fvCS);
    FValue = int32_t(uint32_t(FValue) - 1u);
    return FValue;
  }
  // Stores `n` and returns the previous value.
  int32_t Xchg(int32_t n) {
    std::scoped_lock lock(fvCS);
    int32_t old = FValue;
    FValue = n;
    return old;
  }

 private:
  mutable std::mutex fvCS;
  int32_t FValue = 0;
};

}  // namespace pvpad
