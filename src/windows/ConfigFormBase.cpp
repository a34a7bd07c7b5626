#include "windows/ConfigFormBase.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <string>
#include <utility>

#include "base/FileLog.h"
#include "base/LanguageTexts.h"
#include "base/Log.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"

namespace pvpad {
namespace {

// The open configuration form's window; one form is open at a time (they are modal).
std::atomic<uint64_t> g_openConfigWindow{0};


// The configuration windows running now (process-wide: a window outlives no
// library copy but may outlive a restart of the driver).
struct TConfigWindowRuns {
  std::mutex Lock;
  std::condition_variable Ended;
  std::vector<std::thread::id> Running;  // under Lock: the thread of each run
  bool Claimed = false;  // under Lock: a window or wizard is asked for or open
  int ShutdownWaits = 0;  // under Lock
};
TConfigWindowRuns& ConfigWindowRuns() {
  static TConfigWindowRuns runs;
  return runs;
}

}  // namespace

TConfigWindowRun::TConfigWindowRun() {
  std::scoped_lock hold(ConfigWindowRuns().Lock);
  ConfigWindowRuns().Running.push_back(std::this_thread::get_id());
}

TConfigWindowRun::~TConfigWindowRun() {
  {
    std::scoped_lock hold(ConfigWindowRuns().Lock);
    auto& running = ConfigWindowRuns().Running;
    running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
  }
  ConfigWindowRuns().Ended.notify_all();
}

bool ShutdownWaitsForConfigWindows() {
  std::scoped_lock hold(ConfigWindowRuns().Lock);
  return ConfigWindowRuns().ShutdownWaits > 0;
}

TConfigWindowClaim::TConfigWindowClaim() {
  std::scoped_lock hold(ConfigWindowRuns().Lock);
  FHeld = !std::exchange(ConfigWindowRuns().Claimed, true);
}

TConfigWindowClaim::~TConfigWindowClaim() {
  if (!FHeld) return;
  std::scoped_lock hold(ConfigWindowRuns().Lock);
  ConfigWindowRuns().Claimed = false;
}

bool WaitForConfigWindows(uint32_t timeoutMs, const std::function<void()>& nudge) {
  TConfigWindowRuns& runs = ConfigWindowRuns();
  // A run on the waiting thread itself (its callback shuts the library down)
  // ends only after this wait: it is not waited for.
  const std::thread::id self = std::this_thread::get_id();
  auto othersEnded = [&] {
    return std::all_of(runs.Running.begin(), runs.Running.end(), [&](std::thread::id id) { return id == self; });
  };
  struct TWaiting {
    TConfigWindowRuns& Runs;
    explicit TWaiting(TConfigWindowRuns& runs) : Runs(runs) {
      std::scoped_lock hold(Runs.Lock);
      ++Runs.ShutdownWaits;
    }
    ~TWaiting() {
      std::scoped_lock hold(Runs.Lock);
      --Runs.ShutdownWaits;
    }
    TWaiting(const TWaiting&) = delete;
    TWaiting& operator=(const TWaiting&) = delete;
  } waiting(runs);
  bool running = false;
  {
    std::scoped_lock hold(runs.Lock);
    running = !othersEnded();
  }
  if (running) Log("WaitForConfigWindows: a configuration window or exchange runs; waiting.");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::unique_lock hold(runs.Lock);
      const auto sliceEnd = std::min(deadline, std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(kConfigWindowNudgeMs));
      if (runs.Ended.wait_until(hold, sliceEnd, othersEnded)) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Outside the lock: the nudge may wake what ends a run.
    if (nudge) nudge();
  }
}

std::u16string VersionLabelText(const platform::VersionInfo& v) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely on "..." + std::string.
  std::string text = "Version ";
  text += std::to_string(v.major);
  text += '.';
  text += std::to_string(v.minor);
  if (v.release != 0) {
    text += '.';
    text += std::to_string(v.release);
  }
  return platform::Utf8ToUtf16(text);
}

uint64_t OpenConfigFormWindow() { return g_openConfigWindow.load(); }

TPVConfigFormBase::TPVConfigFormBase(intptr_t AHandle, bool Disable)
    : FParentWindowOverride(AHandle), FDisableParentWindow(Disable) {
  static std::atomic<bool> disableLogged{false};
  if (AHandle != 0 && Disable && !disableLogged.exchange(true))
    Log("TPVConfigFormBase: disabling the owner window has no X11 counterpart; it stays enabled.");
}

TPVConfigFormBase::~TPVConfigFormBase() { SetWindow(0); }

void TPVConfigFormBase::CreateParams(platform::FormSpec& spec) const {
  if (FParentWindowOverride != 0) spec.owner = uint64_t(FParentWindowOverride);
}

void TPVConfigFormBase::SetWindow(uint64_t window) {
  const uint64_t old = FWindow.exchange(window);
  if (window != 0) {
    g_openConfigWindow = window;
  } else if (old != 0) {
    uint64_t expected = old;
    g_openConfigWindow.compare_exchange_strong(expected, 0);
  }
}

void TPVConfigFormBase::ShowErrorOnce(int code) {
  if (code < 0 || code >= int(FErrorsShown.size())) {
    Log("TPVConfigFormBase.ShowErrorOnce: error code " + std::to_string(code) + " is out of range.");
    return;
  }
  if (FErrorsShown.test(size_t(code))) return;
  FErrorsShown.set(size_t(code));
  platform::MessageRequest box;
  box.caption = u"Error";
  box.text = code == 9 ? GetLV(u"strError9") : platform::Utf8ToUtf16("Error code " + std::to_string(code) + ".");
  box.icon = platform::MessageIcon::Warning;
  box.owner = FWindow.load();
  platform::ShowMessage(box);
}

}  // namespace pvpad
