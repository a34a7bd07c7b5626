#pragma once
// A flag and a counter shared by the search and preview threads: atomics, so
// no access blocks and nothing can be locked inside one.
#include <atomic>
#include <cstdint>

namespace pvpad {

class TThreadSafeBoolean {
 public:
  TThreadSafeBoolean() = default;
  explicit TThreadSafeBoolean(bool initialValue) : FValue(initialValue) {}
  TThreadSafeBoolean(const TThreadSafeBoolean&) = delete;
  TThreadSafeBoolean& operator=(const TThreadSafeBoolean&) = delete;

  bool Value() const { return FValue.load(); }
  void SetValue(bool value) { FValue.store(value); }
  bool Get() const { return Value(); }
  void Set(bool value) { SetValue(value); }

 private:
  std::atomic<bool> FValue{false};
};

class TThreadSafeInteger {
 public:
  TThreadSafeInteger() = default;
  explicit TThreadSafeInteger(int32_t initialValue) : FValue(initialValue) {}
  TThreadSafeInteger(const TThreadSafeInteger&) = delete;
  TThreadSafeInteger& operator=(const TThreadSafeInteger&) = delete;

  int32_t Value() const { return FValue.load(); }
  void SetValue(int32_t value) { FValue.store(value); }
  // Each returns the new value; the arithmetic wraps at 32 bits (atomic
  // arithmetic on signed integers is two's complement, without overflow).
  int32_t Inc(int32_t n = 1) { return int32_t(uint32_t(FValue.fetch_add(n)) + uint32_t(n)); }
  int32_t Dec() { return int32_t(uint32_t(FValue.fetch_sub(1)) - 1u); }
  // Stores `n` and returns the previous value.
  int32_t Xchg(int32_t n) { return FValue.exchange(n); }

 private:
  std::atomic<int32_t> FValue{0};
};

}  // namespace pvpad
