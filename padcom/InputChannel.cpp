#include "InputChannel.h"

#include <pthread.h>

#include <chrono>

#include "ThreadTop.h"

namespace padcom {

TInputChannel::~TInputChannel() {
  {
    std::scoped_lock lock(m_mutex);
    m_enabled = false;
    m_stop = true;
  }
  m_wake.notify_all();
  // The owner never frees a channel from its own handler (the device table
  // keeps devices while the library lives), so joining here is safe.
  if (m_thread.joinable()) {
    if (OnDeliveryThread()) m_thread.detach();
    else m_thread.join();
  }
}

bool TInputChannel::OnDeliveryThread() const {
  std::scoped_lock lock(m_mutex);
  return std::this_thread::get_id() == m_threadId;
}

void TInputChannel::SetHandler(TPcDataReceivedCode code, void* object) {
  if (OnDeliveryThread()) {
    std::scoped_lock lock(m_mutex);
    m_code = code;
    m_object = object;
    return;
  }
  // Waits for a call in flight, so the old handler is not called after this.
  std::scoped_lock call(m_callMutex, m_mutex);
  m_code = code;
  m_object = object;
}

void TInputChannel::SetEnabled(bool enabled) {
  if (enabled) {
    std::thread finished;
    {
      std::scoped_lock lock(m_mutex);
      if (m_enabled) return;
      m_enabled = true;
      if (m_thread.joinable() && !m_stop) return;  // still running
      if (m_thread.joinable()) finished = std::move(m_thread);
    }
    if (finished.joinable()) finished.join();
    std::scoped_lock lock(m_mutex);
    m_stop = false;
    m_thread = std::thread([this] { RunThreadTop("TInputChannel.Run", [this] { Run(); }); });
    m_threadId = m_thread.get_id();
    return;
  }
  {
    std::scoped_lock lock(m_mutex);
    if (!m_enabled) return;
    m_enabled = false;
    m_stop = true;
  }
  m_wake.notify_all();
  if (OnDeliveryThread()) return;  // the thread ends after the handler returns
  StopThread();
}

void TInputChannel::StopThread() {
  std::thread running;
  {
    std::scoped_lock lock(m_mutex);
    running = std::move(m_thread);
  }
  if (running.joinable()) running.join();
  std::scoped_lock lock(m_mutex);
  m_threadId = std::thread::id();
}

bool TInputChannel::Enabled() const {
  std::scoped_lock lock(m_mutex);
  return m_enabled;
}

void TInputChannel::SetDeliveryStamp(std::function<void(uint64_t, bool)> stamp) {
  std::scoped_lock lock(m_mutex);
  m_stamp = std::move(stamp);
}

bool TInputChannel::Push(const uint8_t* data, std::size_t length, bool mark) {
  {
    std::scoped_lock lock(m_mutex);
    if (!m_enabled || m_queue.size() >= kMaxQueued) return false;
    m_queue.push_back({std::vector<uint8_t>(data, data + length), mark});
  }
  m_wake.notify_one();
  return true;
}

uint32_t TInputChannel::Available() const {
  std::scoped_lock lock(m_mutex);
  return static_cast<uint32_t>(m_queue.size());
}

void TInputChannel::Flush() {
  std::scoped_lock lock(m_mutex);
  m_queue.clear();
}

void TInputChannel::Run() {
  // Named, so a profile (and the capture benchmark) tells the delivery's time apart.
  pthread_setname_np(pthread_self(), kThreadName);
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
    }
    std::scoped_lock call(m_callMutex);
    std::vector<uint8_t> report;
    TPcDataReceivedCode code = nullptr;
    void* object = nullptr;
    std::function<void(uint64_t, bool)> stamp;
    bool mark = false;
    {
      std::scoped_lock lock(m_mutex);
      if (m_stop) return;
      if (m_queue.empty()) continue;
      report = std::move(m_queue.front().Bytes);
      mark = m_queue.front().Mark;
      stamp = m_stamp;
      m_queue.pop_front();
      code = m_code;
      object = m_object;
    }
    if (code == nullptr) continue;  // no handler: the report is dropped
    if (stamp) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      stamp(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()), mark);
    }
    try {
      code(object, m_device, m_endPoint, report.data(), static_cast<uint32_t>(report.size()));
    } catch (...) {
      // A host's exception must not end the thread.
    }
  }
}

}  // namespace padcom
