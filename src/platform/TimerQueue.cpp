/*
 * Keeps timers by increasing id, each with a due tick compared through a signed difference, so
 * wrap-around stays ordered for distances under 2^31 ms. FireDue collects the due timers first and
 * then runs them, most overdue first, looking each id up again so callbacks may start or stop
 * timers meanwhile.
 */
#include "platform/TimerQueue.h"

#include <algorithm>
#include <vector>

namespace pvpad::platform {
namespace {

// Signed distance on the wrapping tick: negative when `due` has passed.
int32_t Until(uint32_t due, uint32_t now) { return int32_t(due - now); }

}  // namespace

int TimerQueue::Start(uint32_t now, uint32_t intervalMs, std::function<void()> onTick) {
  // A zero interval becomes 1 ms, so a re-armed timer is never due again at the same tick.
  const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
  const int id = nextId_++;
  timers_[id] = {now + interval, interval, std::make_shared<std::function<void()>>(std::move(onTick))};
  return id;
}

void TimerQueue::Stop(int id) { timers_.erase(id); }

uint32_t TimerQueue::TimeToNext(uint32_t now) const {
  if (timers_.empty()) return 0xFFFFFFFFu;
  int32_t best = INT32_MAX;
  for (const auto& [id, t] : timers_) best = std::min(best, Until(t.due, now));
  return best <= 0 ? 0 : uint32_t(best);
}

int TimerQueue::FireDue(uint32_t now) {
  std::vector<std::pair<int32_t, int>> due;
  for (const auto& [id, t] : timers_)
    if (Until(t.due, now) <= 0) due.emplace_back(Until(t.due, now), id);
  std::sort(due.begin(), due.end());
  int fired = 0;
  for (const auto& [late, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // stopped by an earlier callback
    // Re-armed from now, not from the old due tick: a late timer skips the ticks it missed instead
    // of catching up.
    it->second.due = now + it->second.interval;
    auto onTick = it->second.onTick;  // the callback may stop its own timer
    ++fired;
    if (*onTick) (*onTick)();
  }
  return fired;
}

}  // namespace pvpad::platform
