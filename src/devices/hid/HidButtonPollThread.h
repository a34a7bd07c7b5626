#pragma once
// The colour pads' button poll: every 100 ms while enabled, one cycle asks
// the pad's status and its last dialog event, each under the pad's command
// lock, and reports a display-button press or a dialog event to the host.
//
// Lock order: the pad's command lock, then FPollCS (a cycle holds both, so
// it never runs between a host's commands). Enable takes only FPollCS: once
// Enable(false) returns no cycle is running, also when the caller holds the
// command lock (mode changes and transfers switch the poll off so).
//
// Each notification runs outside FPollCS and the command lock, on this
// thread, and begins only while the poll is on (checked under FPollCS right
// before it); it may free the pad object (a host callback that clears the
// dialog or shuts the library down): the thread's own state is shared with
// the thread, a stop on the thread itself does not join, and a cycle touches
// the pad only while its stop has not begun.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/hid/HidInputVGEncrypted.h"
#include "platform/Event.h"

namespace pvpad {

class THidInputVGTinzelMBase;

class THidInputVGTinzelMBase_ButtonPollThread {
 public:
  static constexpr uint32_t kPollPeriodMs = 100;
  // The code a dialog event is reported with; a display button reports its own.
  static constexpr int32_t kDialogEventCode = -1;

  // What a cycle asks of the pad; each call takes the pad's command lock.
  class TPad {
   public:
    virtual ~TPad() = default;
    virtual std::recursive_mutex& CommandLock() = 0;
    // A copy of the status answer; false without one.
    virtual bool PollStatus(TPadStatus& status) = 0;
    // The last dialog event; false without an answer.
    virtual bool PollLastEvent(int32_t& event) = 0;
  };
  // (code, event): a display button (its code, 0), a dialog event (-1, event).
  using TNotify = std::function<void(int32_t code, int32_t event)>;

  // Starts the thread, disabled.
  THidInputVGTinzelMBase_ButtonPollThread(TPad& device, TNotify notify, uint32_t periodMs = kPollPeriodMs);
  // The colour pad's poll, reporting to the host's display-button callbacks
  // (HidInputVGTinzelMDialog.cpp).
  explicit THidInputVGTinzelMBase_ButtonPollThread(THidInputVGTinzelMBase& device);
  // Terminate().
  ~THidInputVGTinzelMBase_ButtonPollThread();
  THidInputVGTinzelMBase_ButtonPollThread(const THidInputVGTinzelMBase_ButtonPollThread&) = delete;
  THidInputVGTinzelMBase_ButtonPollThread& operator=(const THidInputVGTinzelMBase_ButtonPollThread&) = delete;

  // Sets polling on or off under FPollCS; the previous value.
  bool Enable(bool enabled);
  bool Enabled();
  // Ends the thread and waits for it; on the thread itself (a callback that
  // frees the pad) it only marks it to end once the callback returns. The
  // pad object calls it before its parts go.
  void Terminate();
  // Cycles run so far (tests).
  uint64_t Cycles();
  // Returns once no host callback of this poll is running; at once on the
  // poll thread itself. Nothing begins after Enable(false), so a caller
  // that switched the poll off and then waits here knows no callback runs;
  // it holds no lock a callback may need (DeviceLock, the command lock).
  void WaitForCallEnd();

 private:
  struct TShared {
    std::mutex FPollCS;  // one cycle, FEnabled, FDevice, the stop
    std::condition_variable Wake;
    bool FEnabled = false;
    bool Terminated = false;
    TPad* FDevice = nullptr;  // null once the stop began
    // Called one after the other, each only while the poll is still on.
    std::vector<TNotify> Notify;
    bool Calling = false;  // a notification runs (Wake told when it ends)
    uint32_t PeriodMs = kPollPeriodMs;
    uint64_t Cycles = 0;
    uint8_t FPrevScriptExecutionState = 1;
    // Set as the thread's top returns (a thread that ended its own pad is
    // joined by the unload).
    std::shared_ptr<platform::Event> Ended = std::make_shared<platform::Event>(true, false);
  };
  void Start();
  static void Execute(const std::shared_ptr<TShared>& shared);
  // Runs every notification for one report; false once the poll was stopped.
  static bool Report(TShared& shared, int32_t code, int32_t event);

  std::unique_ptr<TPad> FOwnedPad;  // the colour pad's adapter
  std::shared_ptr<TShared> FShared;
  std::thread FThread;
};

}  // namespace pvpad
