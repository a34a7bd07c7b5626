/*
 * Turns a list of profiler events into a text report. Report clears its state, collects routine
 * and thread names in first-seen order, and pairs each exit with an entry into FProcInfo. It then
 * prints per-thread call counts, per-routine statistics and, for each thread, a call tree. Nesting
 * comes from event positions (StartSeq and StopSeq), not from millisecond times, and ReportCall
 * recurses to print nested calls and subtract their time.
 */
#include "base/ProfileReporterLog.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/FileLog.h"

namespace pvpad {
namespace {

std::string HexThreadId(uint32_t threadId) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(threadId));
  return text;
}

// The execution time as the report prints it: a stop time of 0 (never left)
// gives what the 32-bit difference gives.
int64_t ExecutionTime(const TThreadProcInfo& info) { return int32_t(info.StopTime - info.StartTime); }

}  // namespace

// Example: 1234 ms with width 9 gives "    1.234"; 5 ms gives "0.005".
std::string FormatSeconds(uint64_t milliseconds, int width) {
  std::string text = std::to_string(milliseconds / 1000);
  const unsigned fraction = unsigned(milliseconds % 1000);
  text += '.';
  text += char('0' + fraction / 100);
  text += char('0' + fraction / 10 % 10);
  text += char('0' + fraction % 10);
  if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), ' ');
  return text;
}

void TProfileReporterLog::Line(std::string_view text) { FLog.AddLine(text, false); }

void TProfileReporterLog::Report(const std::vector<TProfilerEvent>& events) {
  // Clearing first lets the same reporter produce a fresh report again.
  FProcInfo.clear();
  FProcList.clear();
  FThreadList.clear();
  Line("");
  Line("");
  Line("--- Profiler report ---------------------------------------------------------");
  Line("");
  CollectProcsAndThreads(events);
  Line("");
  PairEvents(events);
  for (uint32_t threadId : FThreadList) {
    // Unfinished calls are counted too.
    const auto calls = std::count_if(FProcInfo.begin(), FProcInfo.end(),
                                     [&](const TThreadProcInfo& info) { return info.ThreadId == threadId; });
    Line("Thread 0x" + HexThreadId(threadId) + ": " + std::to_string(calls) + " function calls");
  }
  Line("");
  for (const std::string& name : FProcList) ReportProcedure(name);
  Line("");
  for (uint32_t threadId : FThreadList) ReportThreadTrace(threadId);
  Line("");
  Line("--- End of profiler report --------------------------------------------------");
  Line("");
  Line("");
}

void TProfileReporterLog::CollectProcsAndThreads(const std::vector<TProfilerEvent>& events) {
  for (const TProfilerEvent& event : events) {
    // Only entries register names, so a thread that only ever exits is never listed.
    if (event.EventType != TProfilerEventType::petEnter) continue;
    if (std::find(FProcList.begin(), FProcList.end(), event.ProcName) == FProcList.end())
      FProcList.push_back(event.ProcName);
    if (std::find(FThreadList.begin(), FThreadList.end(), event.ThreadId) == FThreadList.end())
      FThreadList.push_back(event.ThreadId);
  }
}

void TProfileReporterLog::PairEvents(const std::vector<TProfilerEvent>& events) {
  // Per thread, the calls not yet left, in order of entry. An exit closes the
  // latest open call of its name; one that is closed already is never matched
  // again, so recursive calls each get their own exit.
  std::unordered_map<uint32_t, std::vector<size_t>> open;
  for (size_t seq = 0; seq < events.size(); ++seq) {
    const TProfilerEvent& event = events[seq];
    if (event.EventType == TProfilerEventType::petEnter) {
      TThreadProcInfo info;
      info.ThreadId = event.ThreadId;
      info.ProcName = event.ProcName;
      info.StartTime = event.Time;
      info.StartSeq = info.StopSeq = seq;
      // The index is taken before push_back, so it refers to the element about to be added.
      open[event.ThreadId].push_back(FProcInfo.size());
      FProcInfo.push_back(std::move(info));
      continue;
    }
    auto found = open.find(event.ThreadId);
    // An exit on a thread with no recorded entry is ignored.
    if (found == open.end()) continue;
    std::vector<size_t>& calls = found->second;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      TThreadProcInfo& info = FProcInfo[*it];
      if (info.ProcName != event.ProcName) continue;
      info.StopTime = event.Time;
      info.StopSeq = seq;
      info.Finished = true;
      // std::next(it).base() is the forward iterator to the same element. Example: open [A0, B1,
      // A2] and an exit of A closes A2, leaving [A0, B1].
      calls.erase(std::next(it).base());
      break;
    }
  }
}

void TProfileReporterLog::ReportProcedure(const std::string& procName) {
  Line("Procedure " + procName);
  uint64_t count = 0, finished = 0, total = 0, minTime = UINT64_MAX, maxTime = 0;
  for (const TThreadProcInfo& info : FProcInfo) {
    if (info.ProcName != procName) continue;
    ++count;
    if (!info.Finished) continue;
    ++finished;
    // The 32-bit unsigned difference stays correct when the tick counter wraps between entry and
    // exit.
    const uint64_t time = uint32_t(info.StopTime - info.StartTime);
    total += time;
    minTime = std::min(minTime, time);
    maxTime = std::max(maxTime, time);
  }
  Line("  total events : " + std::to_string(count));
  // With no finished call, only the count is printed.
  if (finished == 0) return;
  Line("  total time   : " + FormatSeconds(total, 9));
  Line("  avg. time    : " + FormatSeconds(total / count, 9));
  Line("  min. time    : " + FormatSeconds(minTime, 9));
  Line("  max. time    : " + FormatSeconds(maxTime, 9));
}

void TProfileReporterLog::ReportThreadTrace(uint32_t threadId) {
  Line("");
  Line("=== Thread 0x" + HexThreadId(threadId) + " ============");
  bool printed = false;
  size_t lastStop = 0;
  for (size_t i = 0; i < FProcInfo.size(); ++i) {
    const TThreadProcInfo& info = FProcInfo[i];
    // Calls starting inside the last printed top-level call are skipped because ReportCall prints
    // them nested. An unfinished call has StopSeq equal to StartSeq, so it hides nothing after it.
    if (info.ThreadId != threadId || (printed && info.StartSeq <= lastStop)) continue;
    ReportCall(i, 2);
    printed = true;
    lastStop = info.StopSeq;
  }
}

int64_t TProfileReporterLog::ReportCall(size_t index, int indent) {
  const TThreadProcInfo& call = FProcInfo[index];
  const std::string blanks(size_t(indent), ' ');
  // Times are shown relative to the profiler's start time.
  Line(blanks + call.ProcName + ": entering (time: " + FormatSeconds(uint32_t(call.StartTime - FStartTime)) + ")");
  int64_t nested = 0;
  size_t previousStop = call.StartSeq;
  for (size_t j = index + 1; j < FProcInfo.size(); ++j) {
    const TThreadProcInfo& inner = FProcInfo[j];
    if (inner.StartSeq > call.StopSeq) break;  // entries are in order of entry
    // A call starting within an already printed nested call is skipped, since that nested call's
    // own recursion printed it.
    if (inner.ThreadId != call.ThreadId || inner.StartSeq <= previousStop) continue;
    nested += ReportCall(j, indent + 2);
    previousStop = inner.StopSeq;
  }
  const int64_t execution = ExecutionTime(call);
  // The routine's own code time is its execution time minus the summed execution times of the
  // calls printed directly inside it.
  Line(blanks + call.ProcName + ": exiting  (time: " + FormatSeconds(uint32_t(call.StopTime - FStartTime)) +
       ", execution time: " + std::to_string(execution) + ", proc. code time: " + std::to_string(execution - nested) +
       ")");
  return execution;
}

}  // namespace pvpad
