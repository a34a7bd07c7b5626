/*
 * Runs one timed play of a stroke script on a source thread and feeds the sampled pen readings to
 * one context. StartVirtualPlay counts the play in Plays and Running before the thread exists.
 * Body's guard lowers Running on every way out. PlaysDone grows only when a play runs through to
 * the sampler's end.
 */
#include "VirtualPlayer.h"

#include <chrono>

namespace pvwintab {

namespace {

class TVirtualPlay final : public TPacketSource {
 public:
  TVirtualPlay(std::shared_ptr<ISampleTarget> target, std::shared_ptr<const pvpad::virt::StrokeScript> script,
               const TVirtualTabletConfig& config, TPlayCounters& counters)
      : TPacketSource(std::move(target)), Script(std::move(script)), Config(config), Counters(counters) {}

 protected:
  void Body() override {
    // The destructor lowers Running whether Body returns early on a stop, finishes normally, or
    // throws out to Start's catch.
    struct TRunningGuard {
      std::atomic<uint32_t>& N;
      ~TRunningGuard() { --N; }
    } running{Counters.Running};
    TScriptSampler sampler(*Script, Config);
    const auto start = std::chrono::steady_clock::now();
    bool entered = false;
    for (TRawSample s; sampler.Next(s);) {
      if (Config.Speed > 0) {
        // Speed divides script time. At speed 2, a sample at 500 ms is due 250 ms after start.
        // Speed 0 skips all waiting and instead makes Deliver wait for room in the queue.
        const auto due = start + std::chrono::microseconds(uint64_t{s.TimeMs} * 1000 / Config.Speed);
        const auto now = std::chrono::steady_clock::now();
        if (due > now) {
          const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
          if (!SleepFor(static_cast<uint32_t>(wait))) return;
        }
      }
      if (Stopping()) return;
      if (!entered) {
        Out().Proximity(true);
        entered = true;
      }
      if (!Out().Deliver(s, Config.Speed == 0)) return;
    }
    // The leaving proximity is sent only after a completed play that entered, not after a stop.
    if (entered) Out().Proximity(false);
    ++Counters.PlaysDone;
  }

 private:
  std::shared_ptr<const pvpad::virt::StrokeScript> Script;
  TVirtualTabletConfig Config;
  TPlayCounters& Counters;
};

}  // namespace

std::shared_ptr<TPacketSource> StartVirtualPlay(std::shared_ptr<const pvpad::virt::StrokeScript> script,
                                                const TVirtualTabletConfig& config, TPlayCounters& counters,
                                                std::shared_ptr<ISampleTarget> target) {
  auto play = std::make_shared<TVirtualPlay>(std::move(target), std::move(script), config, counters);
  // Counted before the thread runs, so a wait that follows sees the play.
  ++counters.Plays;
  ++counters.Running;
  try {
    play->Start();
  } catch (...) {
    // The thread never started, so the guard in Body will not run and Running is lowered here.
    // Plays stays counted.
    --counters.Running;
    throw;
  }
  return play;
}

}  // namespace pvwintab
