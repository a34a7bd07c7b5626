#pragma once
// A stand-in for hidapi, linked instead of the real library: one pad whose
// handles record every call, so a test sees two threads inside one handle at
// once, a call on a closed handle, and what an unplug does to calls in flight.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct hid_device_ {
  std::string Path;
  int Plug = 0;  // the plug-in a handle was opened in; older ones stay dead
  std::atomic<bool> Closed{false};
  std::atomic<int> Users{0};
};

namespace pvpad::test {

class TFakeHidapi {
 public:
  static TFakeHidapi& Get();
  // Back to one plugged-in pad with nothing recorded.
  void Reset();
  // Every call in flight and later fails; the node is gone until PlugIn.
  void Unplug();
  void PlugIn();
  // Feature calls wait here until the pad is unplugged.
  void HoldFeatureCalls(bool hold);
  void QueueInput(std::vector<uint8_t> report);
  // Waits until `count` calls of that kind are running at once (or 5 s pass).
  bool WaitForReads(int count);
  bool WaitForFeatureCalls(int count);

  int Overlaps() const { return overlaps_; }
  int CallsOnClosedHandles() const { return closedUse_; }
  int Opens();
  int Closes();

  // The fake's entry points.
  hid_device_* Open(const char* path);
  void Close(hid_device_* device);
  int Read(hid_device_* device, unsigned char* data, size_t length, int milliseconds);
  int Feature(hid_device_* device, unsigned char* data, size_t length);

 private:
  bool Dead(const hid_device_* device) const { return unplugged_ || device->Plug != plug_; }
  void Enter(hid_device_* device);
  static void Leave(hid_device_* device) { --device->Users; }
  bool WaitFor(const std::atomic<int>& counter, int count);

  std::mutex lock_;
  std::condition_variable changed_;
  std::list<std::unique_ptr<hid_device_>> handles_;  // kept after the close, to see later calls
  std::deque<std::vector<uint8_t>> input_;
  bool unplugged_ = false;
  bool holdFeature_ = false;
  int plug_ = 0;
  int opens_ = 0, closes_ = 0;
  std::atomic<int> overlaps_{0}, closedUse_{0}, reads_{0}, features_{0};
};

}  // namespace pvpad::test
