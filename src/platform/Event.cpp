#include "platform/Event.h"

#include <algorithm>
#include <chrono>

namespace pvpad::platform {

// One waiter of WaitAny, registered with every event it waits for; a Set
// wakes it under the event's lock, so no wake-up is lost.
struct EventWaiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
};

struct Event::Shared {
  explicit Shared(bool manual, bool set) : manualReset(manual), signalled(set) {}
  const bool manualReset;
  std::mutex mutex;
  bool signalled;
  std::vector<EventWaiter*> waiters;

  bool TryConsume() {
    std::scoped_lock lock(mutex);
    if (!signalled) return false;
    if (!manualReset) signalled = false;
    return true;
  }
};

Event::Event(bool manualReset, bool initiallySet) : shared_(std::make_shared<Shared>(manualReset, initiallySet)) {}

Event::~Event() = default;

void Event::Set() {
  std::scoped_lock lock(shared_->mutex);
  shared_->signalled = true;
  for (EventWaiter* w : shared_->waiters) {
    std::scoped_lock wl(w->mutex);
    w->woken = true;
    w->cv.notify_all();
  }
}

void Event::Reset() {
  std::scoped_lock lock(shared_->mutex);
  shared_->signalled = false;
}

bool Event::IsSet() const {
  std::scoped_lock lock(shared_->mutex);
  return shared_->signalled;
}

bool Event::Wait(uint32_t timeoutMs) { return WaitAny({this}, timeoutMs) != kWaitTimeout; }

int Event::WaitAny(const std::vector<Event*>& events, uint32_t timeoutMs) {
  // Holding the states keeps them valid even if an Event goes away meanwhile.
  std::vector<std::shared_ptr<Shared>> states;
  states.reserve(events.size());
  for (Event* e : events) states.push_back(e ? e->shared_ : nullptr);
  auto pass = [&]() -> int {
    for (size_t i = 0; i < states.size(); ++i)
      if (states[i] && states[i]->TryConsume()) return int(i);
    return kWaitTimeout;
  };
  int found = pass();
  if (found != kWaitTimeout || timeoutMs == 0) return found;
  // Nothing that could ever be signalled: an infinite wait would never end.
  if (std::all_of(states.begin(), states.end(), [](const auto& s) { return s == nullptr; })) return kWaitTimeout;

  using SteadyClock = std::chrono::steady_clock;
  const bool infinite = timeoutMs == kInfinite;
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  EventWaiter waiter;
  for (auto& s : states) {
    if (!s) continue;
    std::scoped_lock lock(s->mutex);
    s->waiters.push_back(&waiter);
  }
  for (;;) {
    {
      std::scoped_lock lock(waiter.mutex);
      waiter.woken = false;
    }
    found = pass();
    if (found != kWaitTimeout) break;
    std::unique_lock lock(waiter.mutex);
    if (infinite) {
      waiter.cv.wait(lock, [&] { return waiter.woken; });
    } else if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.woken; })) {
      lock.unlock();
      found = pass();  // a Set right at the deadline still counts
      break;
    }
  }
  for (auto& s : states) {
    if (!s) continue;
    std::scoped_lock lock(s->mutex);
    std::erase(s->waiters, &waiter);
  }
  return found;
}

bool Event::WaitAll(const std::vector<Event*>& events, uint32_t timeoutMs) {
  using SteadyClock = std::chrono::steady_clock;
  const bool infinite = timeoutMs == kInfinite;
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Event* unset = nullptr;
    for (Event* e : events) {
      if (e == nullptr) return false;  // never signalled
      if (!e->IsSet()) {
        unset = e;
        break;
      }
    }
    if (unset == nullptr) return true;
    uint32_t rest = kInfinite;
    if (!infinite) {
      const auto now = SteadyClock::now();
      if (now >= deadline) return false;
      rest = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
    }
    // Waiting on a manual-reset event leaves it set; all are checked again
    // since an earlier one may have been reset meanwhile.
    if (!unset->Wait(rest) && !infinite && SteadyClock::now() >= deadline) return false;
  }
}

}  // namespace pvpad::platform
