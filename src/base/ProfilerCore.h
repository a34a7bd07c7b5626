#pragma once
// The profiler's records: one event per entry and exit, one stack of entered
// names per thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad {

class TFileLogBase;

enum class TProfilerEventType { petEnter, petLeave };

struct TProfilerEvent {
  uint32_t ThreadId = 0;
  std::string ProcName;
  uint32_t Time = 0;  // millisecond tick
  TProfilerEventType EventType = TProfilerEventType::petEnter;
};

// The names one thread entered and has not left, innermost last. Used only by
// its own thread once made.
class TProfilerProcStack {
 public:
  TProfilerProcStack(uint32_t threadId, TFileLogBase* log) : FThreadId(threadId), FLog(log) {}
  uint32_t ThreadId() const { return FThreadId; }
  void Push(std::string_view procName) { FStack.emplace_back(procName); }
  // The innermost name; on an empty stack logs the broken stack and gives "".
  std::string Pop();
  size_t Depth() const { return FStack.size(); }

 private:
  uint32_t FThreadId;
  std::vector<std::string> FStack;
  std::string FLastProcName;
  TFileLogBase* FLog;  // nullptr: the process's file log
};

class TProfiler {
 public:
  // log: where the broken-stack lines go; nullptr for the process's file log.
  explicit TProfiler(TFileLogBase* log = nullptr);
  TProfiler(const TProfiler&) = delete;
  TProfiler& operator=(const TProfiler&) = delete;

  bool Enabled() const { return FEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool enabled) { FEnabled.store(enabled, std::memory_order_relaxed); }
  void EnterProc(std::string_view procName);
  void LeaveProc();
  // A copy of the events recorded so far, in order.
  std::vector<TProfilerEvent> Events() const;
  uint32_t StartTime() const { return FStartTime; }
  // When on: switches off and reports the events into `log`; true when it reported.
  bool DisableAndReport(TFileLogBase& log);

 private:
  TProfilerProcStack& GetProfilerStack(uint32_t threadId);
  void AddProfilerEvent(uint32_t threadId, std::string procName, TProfilerEventType type);

  std::atomic<bool> FEnabled{false};
  std::vector<std::unique_ptr<TProfilerProcStack>> FStacks;
  std::mutex FSCS;
  std::vector<TProfilerEvent> FEvents;
  mutable std::mutex FECS;
  uint32_t FStartTime;
  TFileLogBase* FLog;
};

}  // namespace pvpad
