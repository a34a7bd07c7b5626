#include "driver/SyncPidTF.h"

#include <string>

#include "base/Log.h"
#include "base/FileLog.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace pvpad {
namespace {

constexpr uint32_t kDefaultTimeLimitMs = 30000;
constexpr uint32_t kServeSliceMs = 10;
constexpr const char* kSyncDriverKey = "SOFTWARE\\Pennavox\\Driver";

}  // namespace

uint32_t PadIdTimeLimitMs() {
  for (platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine})
    if (auto value = platform::Registry::ReadDword(hive, kSyncDriverKey, "PadIdTimeLimit")) return *value;
  return kDefaultTimeLimitMs;
}

TSyncPidTF::TSyncPidTF(std::unique_ptr<TSyncPidThreadBase> AThread, uint32_t timeLimitMs)
    : FThread(std::move(AThread)), FTimeLimitMs(timeLimitMs) {
  if (FThread) FThread->SetDispatcher(&FDispatcher);
}

TSyncPidTF::~TSyncPidTF() { Finish(); }

void TSyncPidTF::Finish() noexcept {
  if (!FThread) return;
  FThread->Terminate();
  // The worker may wait in a synchronised call: serve until it ends.
  while (!FThread->Finished()) FDispatcher.Serve(kServeSliceMs);
  FDispatcher.Close();
  FThread->WaitFor();
  FThread.reset();
}

int TSyncPidTF::ShowModal() {
  if (!FThread) return TSyncPidThreadBase::kResultCancel;
  Log("TSyncPidTF.ShowModal: starting the worker, time limit " + std::to_string(FTimeLimitMs) + " ms.");
  const uint32_t start = platform::TickCount();
  FThread->Start();
  while (FThread->ParentResult() == 0) {
    FDispatcher.Serve(kServeSliceMs);
    if (FThread->Terminated()) {
      // A worker that ended without a result (an exception) counts as cancelled.
      if (FThread->Finished() && FThread->ParentResult() == 0) break;
    } else if (platform::TickCount() - start >= FTimeLimitMs) {
      Log("TSyncPidTF.ShowModal: time limit reached.");
      FThread->Terminate();
    }
  }
  const int result = FThread->ParentResult() == TSyncPidThreadBase::kResultOk ? TSyncPidThreadBase::kResultOk
                                                                               : TSyncPidThreadBase::kResultCancel;
  Finish();
  Log("TSyncPidTF.ShowModal: result " + std::to_string(result) + ".");
  return result;
}

}  // namespace pvpad
