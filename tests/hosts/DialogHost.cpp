// A host that runs one dialog scenario around shut-down in a process of its
// own, so a crash or a hang shows as its exit status: `dialog_host
// <scenario> <folder with libpvpad.so>`. Exit 0 when every check held, 1
// when one failed (said on stderr); a crash or a hang is the caller's to see.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "PVPad.h"

namespace {

using namespace std::chrono_literals;

constexpr char16_t kConfig[] = uR"(<dialogs>
  <dialog name="sign">
    <state name="start" type="1"/>
    <state name="running" type="3"/>
  </dialog>
</dialogs>)";
constexpr uint32_t kVersionMsId = 34;

void* gLibrary = nullptr;
std::string gLogFile;  // the library's log, UTF-16LE
int gFailures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "dialog_host: %s\n", what.c_str());
  ++gFailures;
}

template <class F>
F* Pv(const char* name) {
  void* symbol = gLibrary ? dlsym(gLibrary, name) : nullptr;
  if (!symbol) {
    std::fprintf(stderr, "dialog_host: missing export %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<F*>(symbol);
}
#define PV(name) Pv<decltype(::name)>(#name)

// Waits until the library's log has `line` (ASCII) `times` times; false after 20 s.
bool WaitForLogLine(const std::string& line, int times = 1) {
  std::string wide;
  for (const char c : line) wide += {c, '\0'};
  for (const auto until = std::chrono::steady_clock::now() + 20s;; std::this_thread::sleep_for(10ms)) {
    std::ifstream in(gLogFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int found = 0;
    for (size_t at = bytes.find(wide); at != std::string::npos; at = bytes.find(wide, at + wide.size())) ++found;
    if (found >= times) return true;
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

// A flag a handler raises and the host waits for.
struct TSignal {
  std::mutex lock;
  std::condition_variable changed;
  bool raised = false;
  // Notified under the lock: a waiter that returns may end the process (and
  // destroy this) at once.
  void Raise() {
    std::scoped_lock guard(lock);
    raised = true;
    changed.notify_all();
  }
  bool Wait(std::chrono::milliseconds patience = 20s) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, patience, [&] { return raised; });
  }
};

// What every scenario's handlers share.
struct THandlerState {
  TSignal inside;
  std::atomic<int> calls{0};
  std::atomic<bool> finalized{false};  // set once shut-down has returned
  std::atomic<int> callsAfterFinalize{0};
  std::chrono::milliseconds busy{0};
  const char* busyUntil = nullptr;  // instead of `busy`: until the library logs this line
  PVDialogHandle other = 0;  // the dialog this handler releases (cross release)
  THandlerState* peer = nullptr;
  TSignal released;
  TSignal returning;  // the busy call is about to return
};

PVBool Busy(PVDialogHandle, intptr_t lParam) {
  auto* state = reinterpret_cast<THandlerState*>(lParam);
  if (state->finalized) ++state->callsAfterFinalize;
  const bool first = state->calls++ == 0;
  if (first) {
    state->inside.Raise();
    if (state->busyUntil == nullptr)
      std::this_thread::sleep_for(state->busy);
    else if (!WaitForLogLine(state->busyUntil))
      Fail(std::string("the library never logged \"") + state->busyUntil + "\"");
    state->returning.Raise();
  }
  return 1;
}

PVBool ReleasesTheOther(PVDialogHandle, intptr_t lParam) {
  auto* state = reinterpret_cast<THandlerState*>(lParam);
  if (state->calls++ == 0) {
    state->inside.Raise();
    // Both handlers are inside before either releases.
    if (!state->peer->inside.Wait(10s)) Fail("the other handler was never called");
    PV(UID_Release)(state->other);
    state->released.Raise();
  }
  return 1;
}

bool Start() {
  if (PV(GetDriverLong)(kVersionMsId) == 0) {
    Fail("the library did not start");
    return false;
  }
  return true;
}

PVDialogHandle Create() {
  const PVDialogHandle dialog = PV(UID_CreateFromStream)(kConfig, u"sign");
  if (dialog == 0) Fail("no dialog");
  return dialog;
}

// The host unloads the library while a check handler is busy: the handler
// returns once the unload waits for it.
int UnloadInHandler() {
  THandlerState state;
  state.busyUntil = "TRunnerGraveyard.JoinAll: a dialog runner is still in its check handler; waiting for it to return.";
  const PVDialogHandle dialog = Create();
  if (!PV(UID_Run)(dialog, &Busy, reinterpret_cast<intptr_t>(&state))) Fail("UID_Run failed");
  if (!state.inside.Wait()) Fail("the handler was never called");
  dlclose(gLibrary);
  gLibrary = nullptr;
  const int calls = state.calls;
  // The busy call returns into the runner: its code must still be there.
  if (!state.returning.Wait()) Fail("the busy handler never returned");
  std::this_thread::sleep_for(1s);
  if (state.calls != calls) Fail("the handler was called after the unload");
  return gFailures == 0 ? 0 : 1;
}

// The host exits while a check handler never returns: exit must not wait for it.
int ExitInHandler() {
  static THandlerState state;  // the handler keeps using it while the process ends
  state.busy = 1h;
  const PVDialogHandle dialog = Create();
  if (!PV(UID_Run)(dialog, &Busy, reinterpret_cast<intptr_t>(&state))) Fail("UID_Run failed");
  if (!state.inside.Wait()) Fail("the handler was never called");
  std::exit(gFailures == 0 ? 0 : 1);
}

// A second UID_Run waits for the first runner's busy handler while the host
// shuts the library down: no handler may run after FinalizeDLL has returned.
int RunRacesFinalize() {
  THandlerState first, second;
  first.busyUntil = "FinalizeDLL(True): entering.";
  const PVDialogHandle dialog = Create();
  if (!PV(UID_Run)(dialog, &Busy, reinterpret_cast<intptr_t>(&first))) Fail("UID_Run failed");
  if (!first.inside.Wait()) Fail("the handler was never called");
  std::thread racer([&] { PV(UID_Run)(dialog, &Busy, reinterpret_cast<intptr_t>(&second)); });
  // The second Run is inside, joining the first runner.
  if (!WaitForLogLine("TDeviceDialog.Run: entering.", 2)) Fail("the second Run never began");
  PV(FinalizeDLL)(1);
  first.finalized = true;
  second.finalized = true;
  racer.join();
  std::this_thread::sleep_for(1s);  // five runner periods
  if (first.callsAfterFinalize + second.callsAfterFinalize != 0) Fail("a handler was called after FinalizeDLL");
  dlclose(gLibrary);
  gLibrary = nullptr;
  std::this_thread::sleep_for(500ms);
  return gFailures == 0 ? 0 : 1;
}

// Two handlers release each other's dialog at the same time.
int CrossRelease() {
  THandlerState a, b;
  a.peer = &b;
  b.peer = &a;
  const PVDialogHandle dialogA = Create();
  const PVDialogHandle dialogB = Create();
  a.other = dialogB;
  b.other = dialogA;
  if (!PV(UID_Run)(dialogA, &ReleasesTheOther, reinterpret_cast<intptr_t>(&a))) Fail("UID_Run A failed");
  if (!PV(UID_Run)(dialogB, &ReleasesTheOther, reinterpret_cast<intptr_t>(&b))) Fail("UID_Run B failed");
  if (!a.released.Wait() || !b.released.Wait()) Fail("a release did not return");
  PV(FinalizeDLL)(1);
  dlclose(gLibrary);
  gLibrary = nullptr;
  return gFailures == 0 ? 0 : 1;
}

}  // namespace

// Under the leak checker: a host that exits with a handler still running
// leaves that runner's objects on purpose (they must outlive the exit).
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dialog_host <scenario> <library folder>\n");
    return 2;
  }
  const std::string scenario = argv[1];
  gLogFile = std::string(argv[2]) + "/pvpad.log";
  gLibrary = dlopen((std::string(argv[2]) + "/libpvpad.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!gLibrary) {
    std::fprintf(stderr, "dialog_host: %s\n", dlerror());
    return 2;
  }
  if (!Start()) return 1;
  if (scenario == "unload-in-handler") return UnloadInHandler();
  if (scenario == "exit-in-handler") return ExitInHandler();
  if (scenario == "run-races-finalize") return RunRacesFinalize();
  if (scenario == "cross-release") return CrossRelease();
  std::fprintf(stderr, "dialog_host: unknown scenario %s\n", scenario.c_str());
  return 2;
}
