#pragma once
// Input reports of one interface: a queue filled by a reader (the hidapi
// reader thread or the virtual pad) and a delivery thread that calls the
// host's data-received handler once per report. Removing the handler or
// disabling receiving waits for a call in flight, unless it comes from inside
// the handler itself.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PadComApi.h"

namespace padcom {

class TInputChannel {
 public:
  static constexpr std::size_t kMaxQueued = 4096;
  // The delivery thread's name (15 characters at most).
  static constexpr const char* kThreadName = "pvpad-deliver";
  TInputChannel(uint32_t device, uint32_t endPoint) : m_device(device), m_endPoint(endPoint) {}
  ~TInputChannel();
  TInputChannel(const TInputChannel&) = delete;
  TInputChannel& operator=(const TInputChannel&) = delete;

  void SetHandler(TPcDataReceivedCode code, void* object);
  void SetEnabled(bool enabled);
  bool Enabled() const;
  // Queues a report while receiving is enabled; false when it was not taken.
  // The mark goes with the report to its delivery stamp.
  bool Push(const uint8_t* data, std::size_t length, bool mark = false);
  // Called on the delivery thread with the steady-clock microseconds just
  // before each report goes to the handler, and its mark; none: no stamps.
  void SetDeliveryStamp(std::function<void(uint64_t, bool)> stamp);
  uint32_t Available() const;
  void Flush();

 private:
  void Run();
  void StopThread();
  bool OnDeliveryThread() const;

  const uint32_t m_device;
  const uint32_t m_endPoint;
  mutable std::mutex m_mutex;  // queue, flags, handler
  std::condition_variable m_wake;
  struct TQueued {
    std::vector<uint8_t> Bytes;
    bool Mark = false;
  };
  std::deque<TQueued> m_queue;
  std::function<void(uint64_t, bool)> m_stamp;
  bool m_enabled = false;
  bool m_stop = false;
  TPcDataReceivedCode m_code = nullptr;
  void* m_object = nullptr;
  // Held for the whole of a handler call, so that removal can wait for it.
  std::mutex m_callMutex;
  std::thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace padcom
