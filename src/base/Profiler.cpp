/*
 * Records routine entries and exits into one time-ordered event list while profiling is on, and
 * keeps a stack of entered names per thread so that each leave is logged under the name it closes.
 * EnterProc pushes onto the calling thread's stack and adds an enter event; LeaveProc pops and
 * adds a leave event. Stacks and events have separate locks. DisableAndReport switches profiling
 * off once and hands a copy of the events to the log reporter; the free functions all go through
 * one process-wide profiler.
 */
#include "base/Profiler.h"

#include "base/FileLog.h"
#include "base/ProfileReporterLog.h"
#include "base/ProfilerCore.h"
#include "platform/Thread.h"
#include "platform/Time.h"

namespace pvpad {

std::string TProfilerProcStack::Pop() {
  if (FStack.empty()) {
    // An unmatched leave writes to the profiler's own log, or to the process's file log when none
    // was given, and answers with an empty name, so the leave event is still recorded.
    TFileLogBase& log = FLog ? *FLog : GetFileLog();
    log.AddLine("TProfilerProcStack: broken stack around function " + FLastProcName);
    FLastProcName.clear();
    return {};
  }
  // The popped name is kept so that a later broken-stack line can name the routine last left.
  FLastProcName = std::move(FStack.back());
  FStack.pop_back();
  return FLastProcName;
}

TProfiler::TProfiler(TFileLogBase* log) : FStartTime(platform::TickCount()), FLog(log) {}

TProfilerProcStack& TProfiler::GetProfilerStack(uint32_t threadId) {
  std::scoped_lock lock(FSCS);
  // A linear search by thread id; a thread seen for the first time gets a new stack, and no stack
  // is removed afterwards.
  for (auto& stack : FStacks)
    if (stack->ThreadId() == threadId) return *stack;
  FStacks.push_back(std::make_unique<TProfilerProcStack>(threadId, FLog));
  return *FStacks.back();
}

void TProfiler::AddProfilerEvent(uint32_t threadId, std::string procName, TProfilerEventType type) {
  TProfilerEvent event{threadId, std::move(procName), 0, type};
  std::scoped_lock lock(FECS);
  // The tick is read under the lock, so event times never go back in the list.
  event.Time = platform::TickCount();
  FEvents.push_back(std::move(event));
}

void TProfiler::EnterProc(std::string_view procName) {
  if (!Enabled()) return;
  try {
    const uint32_t threadId = platform::CurrentThreadId();
    GetProfilerStack(threadId).Push(procName);
    AddProfilerEvent(threadId, std::string(procName), TProfilerEventType::petEnter);
  } catch (...) {
    // Profiling never fails the routine it watches.
  }
}

void TProfiler::LeaveProc() {
  if (!Enabled()) return;
  try {
    const uint32_t threadId = platform::CurrentThreadId();
    std::string name = GetProfilerStack(threadId).Pop();
    AddProfilerEvent(threadId, std::move(name), TProfilerEventType::petLeave);
  } catch (...) {
  }
}

std::vector<TProfilerEvent> TProfiler::Events() const {
  std::scoped_lock lock(FECS);
  return FEvents;
}

bool TProfiler::DisableAndReport(TFileLogBase& log) {
  // The exchange makes the report happen at most once: a second call, or a call while off, sees
  // false and returns false without reporting.
  if (!FEnabled.exchange(false)) return false;
  try {
    TProfileReporterLog reporter(FStartTime, log);
    reporter.Report(Events());
  } catch (...) {
  }
  return true;
}

TProfiler& GetProfiler() {
  static TProfiler profiler;
  return profiler;
}

void ProfilerEnter(std::string_view procName) {
  TProfiler& profiler = GetProfiler();
  if (profiler.Enabled()) profiler.EnterProc(procName);
}

void ProfilerLeave() {
  TProfiler& profiler = GetProfiler();
  if (profiler.Enabled()) profiler.LeaveProc();
}

bool ProfilerReport() { return GetProfiler().DisableAndReport(GetFileLog()); }

}  // namespace pvpad
