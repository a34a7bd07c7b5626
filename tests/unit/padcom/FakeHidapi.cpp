/*
 * Implements the fake hidapi singleton and the C entry points that route each hidapi call to it.
 * One mutex guards the handle list, the input queue and the plug state, and a condition variable
 * wakes blocked Read and Feature calls when input arrives, the pad is unplugged or held feature
 * calls are released. Each handle records the plug generation it was opened in, so raising plug_
 * in PlugIn or Reset makes every older handle dead. Enter and Leave count concurrent users and
 * calls on closed handles, while reads_ and features_ count calls in flight for the wait helpers.
 */
#include "FakeHidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace pvpad::test {

// A function-local static, so the entry points and the tests share one instance, created on first
// use.
TFakeHidapi& TFakeHidapi::Get() {
  static TFakeHidapi fake;
  return fake;
}

// Raising plug_ instead of zeroing it marks any handle opened before as dead.
void TFakeHidapi::Reset() {
  std::scoped_lock hold(lock_);
  handles_.clear();
  input_.clear();
  unplugged_ = holdFeature_ = false;
  ++plug_;
  opens_ = closes_ = 0;
  overlaps_ = closedUse_ = 0;
}

// Notifies after releasing the lock, so woken Read and Feature calls can take it at once and
// return -1.
void TFakeHidapi::Unplug() {
  {
    std::scoped_lock hold(lock_);
    unplugged_ = true;
  }
  changed_.notify_all();
}

// No notification is needed: blocked calls already woke at Unplug, and the new plug_ keeps old
// handles dead once unplugged_ is cleared.
void TFakeHidapi::PlugIn() {
  std::scoped_lock hold(lock_);
  unplugged_ = false;
  ++plug_;
}

void TFakeHidapi::HoldFeatureCalls(bool hold) {
  {
    std::scoped_lock guard(lock_);
    holdFeature_ = hold;
  }
  changed_.notify_all();
}

void TFakeHidapi::QueueInput(std::vector<uint8_t> report) {
  {
    std::scoped_lock hold(lock_);
    input_.push_back(std::move(report));
  }
  changed_.notify_all();
}

// Polls every millisecond with a five-second deadline; the counters hold calls currently inside
// Read or Feature, so this waits for that many to be in flight at once.
bool TFakeHidapi::WaitFor(const std::atomic<int>& counter, int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (counter.load() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
bool TFakeHidapi::WaitForReads(int count) { return WaitFor(reads_, count); }
bool TFakeHidapi::WaitForFeatureCalls(int count) { return WaitFor(features_, count); }

int TFakeHidapi::Opens() {
  std::scoped_lock hold(lock_);
  return opens_;
}
int TFakeHidapi::Closes() {
  std::scoped_lock hold(lock_);
  return closes_;
}

// Runs before the mutex is taken, so Users counts callers inside the handle even while they block;
// a post-increment above 0 means another caller was already there.
void TFakeHidapi::Enter(hid_device_* device) {
  if (device->Closed) ++closedUse_;
  if (device->Users++ > 0) ++overlaps_;
}

hid_device_* TFakeHidapi::Open(const char* path) {
  std::scoped_lock hold(lock_);
  if (unplugged_) return nullptr;
  auto device = std::make_unique<hid_device_>();
  device->Path = path;
  device->Plug = plug_;
  ++opens_;
  handles_.push_back(std::move(device));
  return handles_.back().get();
}

// The handle is marked closed but stays in handles_, so a later call on it still finds a live
// object and is counted by Enter.
void TFakeHidapi::Close(hid_device_* device) {
  Enter(device);
  std::scoped_lock hold(lock_);
  device->Closed = true;
  ++closes_;
  Leave(device);
}

// Returns -1 once the handle is dead, the size of the oldest queued report cut to length if one is
// queued, and 0 when the timeout passes with nothing queued.
int TFakeHidapi::Read(hid_device_* device, unsigned char* data, size_t length, int milliseconds) {
  Enter(device);
  ++reads_;
  int result = 0;
  {
    std::unique_lock hold(lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return Dead(device) || !input_.empty(); });
    if (Dead(device)) {
      result = -1;
    } else if (!input_.empty()) {
      const std::vector<uint8_t> report = std::move(input_.front());
      input_.pop_front();
      const size_t n = std::min(length, report.size());
      std::memcpy(data, report.data(), n);
      result = int(n);
    }
  }
  --reads_;
  Leave(device);
  return result;
}

// While holding, the call waits without a timeout until released or dead; otherwise it waits at
// most 1 ms, in which an Unplug still fails it. A live answer writes 0x42 into byte 1 and returns
// length; a dead handle gets -1.
int TFakeHidapi::Feature(hid_device_* device, unsigned char* data, size_t length) {
  Enter(device);
  ++features_;
  int result = -1;
  {
    std::unique_lock hold(lock_);
    if (holdFeature_) changed_.wait(hold, [&] { return Dead(device) || !holdFeature_; });
    else changed_.wait_for(hold, std::chrono::milliseconds(1), [&] { return Dead(device); });
    if (!Dead(device)) {
      if (length > 1) data[1] = 0x42;
      result = int(length);
    }
  }
  --features_;
  Leave(device);
  return result;
}

}  // namespace pvpad::test

using pvpad::test::TFakeHidapi;

extern "C" {
int hid_init(void) { return 0; }
int hid_exit(void) { return 0; }
// Enumeration finds nothing; devices are reached only through their path.
hid_device_info* hid_enumerate(unsigned short, unsigned short) { return nullptr; }
void hid_free_enumeration(hid_device_info*) {}
hid_device* hid_open_path(const char* path) { return TFakeHidapi::Get().Open(path); }
void hid_close(hid_device* device) { TFakeHidapi::Get().Close(device); }
int hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds) {
  return TFakeHidapi::Get().Read(device, data, length, milliseconds);
}
int hid_get_feature_report(hid_device* device, unsigned char* data, size_t length) {
  return TFakeHidapi::Get().Feature(device, data, length);
}
int hid_send_feature_report(hid_device* device, const unsigned char* data, size_t length) {
  // The send and write entry points copy the const input, because Feature writes its marker byte
  // into the buffer.
  std::vector<unsigned char> copy(data, data + length);
  return TFakeHidapi::Get().Feature(device, copy.data(), length);
}
int hid_write(hid_device* device, const unsigned char* data, size_t length) {
  std::vector<unsigned char> copy(data, data + length);
  return TFakeHidapi::Get().Feature(device, copy.data(), length);
}
}
