/*
 * Runs Execute once on a named thread, marks it finished however Execute ends and signals FDone;
 * events go to the window thread or run directly.
 */
#include "capture/SmartSyncThread.h"

#include <utility>

#include "platform/ThreadTop.h"
#include "platform/WindowThread.h"

namespace pvpad {

TSmartSyncThread::TSmartSyncThread(bool synchronizeCallback, std::string threadName)
    : FSynchronizeCallback(synchronizeCallback), FThreadName(std::move(threadName)) {}

TSmartSyncThread::~TSmartSyncThread() { WaitFor(); }

void TSmartSyncThread::Start() {
  if (FThread.joinable()) return;
  FThread = std::thread([this] {
    platform::RunThreadTop(FThreadName, [this] {
      // The flag is set however Execute ends, so the owner's finish check holds.
      struct TFinishMark {
        TSmartSyncThread& t;
        ~TFinishMark() { t.SetFinished(); }
      } mark{*this};
      Execute();
    });
    FDone.Set();
  });
}

void TSmartSyncThread::WaitFor() {
  if (!FThread.joinable()) return;
  // A wait from the search thread itself returns at once, as joining itself would deadlock.
  if (FThread.get_id() == std::this_thread::get_id()) return;
  // A plain join here would block a search thread waiting in RunOnWindowThread; serving dispatched
  // calls until FDone avoids that.
  if (FSynchronizeCallback && platform::CurrentWindowThread().IsWindowThread())
    platform::WaitServing(FDone, platform::kInfinite);
  FThread.join();
}

void TSmartSyncThread::SmartSynchronize(const std::function<void()>& method) const {
  if (!method) return;
  if (FSynchronizeCallback)
    platform::RunOnWindowThread(method);
  else
    method();
}

}  // namespace pvpad
