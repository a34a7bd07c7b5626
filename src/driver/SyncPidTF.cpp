#include "driver/SyncPidTF.h"

#include <string>

#include <optional>

#include "base/Log.h"
#include "base/FileLog.h"
#include "devices/display/Branding.h"
#include "model/ParamStrParser.h"
#include "platform/Form.h"
#include "platform/UiThread.h"
#include "platform/WindowThread.h"
#include "state/DriverGlobals.h"
#include "windows/ConfigFormBase.h"
#include "windows/PadIdForm.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace pvpad {
namespace {

constexpr uint32_t kDefaultTimeLimitMs = 30000;
constexpr uint32_t kServeSliceMs = 10;
constexpr uint32_t kCloseWaitMs = 5000;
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
  // The worker may wait in a synchronised call: serve until it ends (a
  // worker never started has nothing to end).
  while (FThread->Started() && !FThread->Finished()) FDispatcher.Serve(kServeSliceMs);
  FDispatcher.Close();
  FThread->WaitFor();
  FThread.reset();
}

void TSyncPidTF::Await(const std::function<bool()>& windowGone) {
  const uint32_t start = platform::TickCount();
  while (FThread->ParentResult() == 0) {
    FDispatcher.Serve(kServeSliceMs);
    if (windowGone() && !FThread->Terminated()) {
      Log("TSyncPidTF.ShowModal: the window was closed.");
      FThread->Terminate();
    }
    if (!FThread->Terminated() && ShutdownWaitsForConfigWindows()) {
      Log("TSyncPidTF.ShowModal: the library shuts down.");
      FThread->Terminate();
    }
    if (FThread->Terminated()) {
      // Cancelled before the worker started, or a worker that ended without
      // a result (an exception): both count as cancelled.
      if (!FThread->Started()) break;
      if (FThread->Finished() && FThread->ParentResult() == 0) break;
    } else if (platform::TickCount() - start >= FTimeLimitMs) {
      Log("TSyncPidTF.ShowModal: time limit reached.");
      FThread->Terminate();
    }
  }
}

int TSyncPidTF::ShowHeadless() {
  Log("TSyncPidTF.ShowModal: starting the worker, time limit " + std::to_string(FTimeLimitMs) + " ms.");
  FThread->Start();
  Await([] { return false; });
  return FThread->ParentResult() == TSyncPidThreadBase::kResultOk ? TSyncPidThreadBase::kResultOk
                                                                  : TSyncPidThreadBase::kResultCancel;
}

namespace {

// The window's hold on the worker: it starts it and asks it to end.
class TWorkerLink final : public TPadIdWorker {
 public:
  explicit TWorkerLink(TSyncPidThreadBase& thread) : FThread(thread) {}
  void Start() override { FThread.Start(); }
  void Terminate() override { FThread.Terminate(); }

 private:
  TSyncPidThreadBase& FThread;
};

// The current pad's kind and version, and the branding logo, read on the calling thread.
struct TWindowInputs {
  TDeviceKind Kind = dkNoDevice;
  int32_t DeviceVersion = 1;
  std::optional<TBitmap> Logo;
  uint64_t Owner = 0;
};

TWindowInputs ReadWindowInputs() {
  TWindowInputs in;
  if (DriverGlobals* installed = InstalledGlobals()) {
    DriverGlobals& g = *installed;
    if (g.globPSP) {
      const TDeviceParams params = WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
      in.Kind = params.Kind;
      in.DeviceVersion = params.DeviceVersion;
    }
    if (g.globBranding) in.Logo = g.globBranding->Logo;
    in.Owner = uint64_t(g.ConfigParentWindow.load());
  }
  // An open configuration form is what the window must stay above.
  if (const uint64_t config = OpenConfigFormWindow()) in.Owner = config;
  return in;
}

}  // namespace

bool TSyncPidTF::ShowWithWindow(int& result) {
  const TWindowInputs in = ReadWindowInputs();
  TFormGetPID logic(in.Kind, in.DeviceVersion);
  TWorkerLink link(*FThread);
  logic.SyncPidThread = &link;
  platform::FormSpec spec = PadIdFormSpec(in.Logo);
  spec.owner = in.Owner;
  std::shared_ptr<platform::ShownForm> form = platform::ShowForm(spec, logic);
  if (!form) return false;
  Log("TSyncPidTF.ShowModal: pad-ID window shown, time limit " + std::to_string(FTimeLimitMs) + " ms.");
  FThread->SetParentWindow(form->WindowId());
  Await([&] { return form->Closed().IsSet(); });
  result = FThread->ParentResult() == TSyncPidThreadBase::kResultOk ? TSyncPidThreadBase::kResultOk
                                                                    : TSyncPidThreadBase::kResultCancel;
  platform::CloseForm(form, result == TSyncPidThreadBase::kResultOk ? platform::ModalResult::Ok
                                                                   : platform::ModalResult::Cancel);
  // The logic lives on this frame: it is let go only once the window is gone.
  // The worker may still ask for a synchronised call meanwhile.
  const uint32_t start = platform::TickCount();
  while (!form->Closed().IsSet()) {
    FDispatcher.Serve(kServeSliceMs);
    if (platform::TickCount() - start >= kCloseWaitMs && platform::LibraryUiThread().Ended()) {
      Log("TSyncPidTF.ShowModal: the window thread has ended; the window is left.");
      break;
    }
  }
  FThread->SetParentWindow(0);
  return true;
}

int TSyncPidTF::ShowModal() {
  if (!FThread) return TSyncPidThreadBase::kResultCancel;
  if (platform::CurrentWindowThread().IsWindowThread()) {
    Log("TSyncPidTF.ShowModal: refused on the window thread.");
    return TSyncPidThreadBase::kResultCancel;
  }
  int result = TSyncPidThreadBase::kResultCancel;
  if (!ShowWithWindow(result)) result = ShowHeadless();
  Finish();
  Log("TSyncPidTF.ShowModal: result " + std::to_string(result) + ".");
  return result;
}

}  // namespace pvpad
