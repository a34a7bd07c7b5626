#pragma once
// The profiler's report: call counts and times per routine and a call tree per
// thread, written to the default branch of a file log without the time prefix.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ProfilerCore.h"

namespace pvpad {

class TFileLogBase;

// One call, built from an entry event and its matching exit.
struct TThreadProcInfo {
  uint32_t ThreadId = 0;
  std::string ProcName;
  uint32_t StartTime = 0;
  uint32_t StopTime = 0;  // 0 while no matching exit was found
  bool Finished = false;
  // Positions of the entry and the exit in the event list; nesting is read from
  // these, as ticks of a millisecond cannot order calls that share one.
  size_t StartSeq = 0;
  size_t StopSeq = 0;  // StartSeq while not finished
};

class TProfileReporterLog {
 public:
  TProfileReporterLog(uint32_t startTime, TFileLogBase& log) : FStartTime(startTime), FLog(log) {}
  void Report(const std::vector<TProfilerEvent>& events);

 private:
  void Line(std::string_view text);
  void CollectProcsAndThreads(const std::vector<TProfilerEvent>& events);
  void PairEvents(const std::vector<TProfilerEvent>& events);
  void ReportProcedure(const std::string& procName);
  void ReportThreadTrace(uint32_t threadId);
  // Prints the call and its nested calls; gives its execution time in ms.
  int64_t ReportCall(size_t index, int indent);

  std::vector<TThreadProcInfo> FProcInfo;
  std::vector<std::string> FProcList;
  std::vector<uint32_t> FThreadList;
  uint32_t FStartTime;
  TFileLogBase& FLog;
};

// Milliseconds as seconds with three decimals ("%.3f" with "." whatever the
// locale), right-aligned in `width` characters.
std::string FormatSeconds(uint64_t milliseconds, int width = 0);

}  // namespace pvpad
