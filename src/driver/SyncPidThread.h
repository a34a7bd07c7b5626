#pragma once
// Pad identity synchronisation: a worker thread waits for the user to confirm
// on the pad (a serial pad's identity frame, a first-generation HID pad's key)
// while its owner (the pad-ID window, or TSyncPidTF without one) serves the
// worker's synchronised calls and takes its result: 1 OK, 2 Cancel.
//
// Made suspended; Start runs Execute on a thread of its own, joined by the
// destructor. A capture a worker started is stopped on every way out.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "PVPad.h"
#include "devices/hid/HidInputFactory.h"
#include "model/DeviceParams.h"
#include "model/DeviceTypes.h"
#include "platform/Event.h"

namespace pvpad {

class THidInputVGV1;

// The capture calls the workers make; the export layer fills them.
struct TPidCaptureOps {
  std::function<bool()> StartRead;                      // the capture start
  std::function<void(TPadId&, GMTStampType&)> StopRead;  // stopRead
  std::function<bool()> GetPID;                         // waits up to 2 s for the identity frame
};

// Where the worker's synchronised calls run: the owner's thread, while it waits.
class TSyncDispatcher {
 public:
  // From the worker: runs fn on the owner's thread and waits; its exception
  // comes back. Runs fn at once when no owner serves (Close was called).
  void Run(const std::function<void()>& fn);
  // On the owner's thread: runs what is queued; waits up to timeoutMs for more.
  void Serve(uint32_t timeoutMs);
  // No more serving: queued and later calls run on the worker's own thread.
  void Close();

 private:
  struct TCall {
    const std::function<void()>* fn;
    std::exception_ptr error;
    bool done = false;
  };
  // Runs the queued calls, the lock released around each.
  void RunQueued(std::unique_lock<std::mutex>& lock);
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TCall*> FQueue;
  bool FClosed = false;
};

class TSyncPidThreadBase {
 public:
  static constexpr int kResultOk = 1;
  static constexpr int kResultCancel = 2;

  virtual ~TSyncPidThreadBase();
  TSyncPidThreadBase(const TSyncPidThreadBase&) = delete;
  TSyncPidThreadBase& operator=(const TSyncPidThreadBase&) = delete;

  void Start();
  // Start was called (the worker may not have run yet).
  bool Started() const { return FStarted; }
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Joins the thread (the owner keeps serving the dispatcher meanwhile).
  void WaitFor();
  bool Finished() const { return FFinished; }
  // Set by ReportToParent; 0 while there is none.
  int ParentResult() const { return FParentResult; }
  bool PidSynchronized() const { return FPidSynchronized; }
  const GMTStampType& GMT() const { return FGMT; }
  void SetDispatcher(TSyncDispatcher* dispatcher) { FDispatcher = dispatcher; }
  // The pad-ID window's X11 window, which the worker's boxes stay above; 0 none.
  void SetParentWindow(uint64_t window) { FParentWindow = window; }
  uint64_t ParentHandle() const { return FParentWindow; }
  // Signalled when the thread ends or reports its result.
  platform::Event& Changed() { return FChanged; }

 protected:
  TSyncPidThreadBase() = default;
  virtual void Execute() = 0;
  void Synchronize(const std::function<void()>& fn);
  // Sleeps in steps until ms passed; false when terminated meanwhile.
  bool SleepUnlessTerminated(uint32_t ms);
  void ReportToParent(int result);
  // The beep (driver option bit 0x4) or the "PAD ID" message.
  void AnnounceSuccess();

  std::atomic<bool> FPidSynchronized{false};
  GMTStampType FGMT{};

 private:
  void Body();
  std::thread FThread;
  std::atomic<bool> FStarted{false};
  std::atomic<uint64_t> FParentWindow{0};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<int> FParentResult{0};
  TSyncDispatcher* FDispatcher = nullptr;
  platform::Event FChanged{true, false};
  platform::Event FStop{true, false};
};

// Serial pads with an identity: the pad shows the prompt, the identity frame
// is awaited into globPID.
class TPIDTakerV2 final : public TSyncPidThreadBase {
 public:
  TPIDTakerV2(const TDeviceParams& params, TPidCaptureOps ops);
  ~TPIDTakerV2() override;
  // The pad's text on a 40-column display: wrapped at 30, lines centred.
  static void ShowLCDText(const std::string& text);

 protected:
  void Execute() override;

 private:
  TDeviceParams FParams;
  TPidCaptureOps FOps;
  TPadId localfakePID{};
  bool StartReadResult = false;
};

// First-generation HID pads: sync mode until the pad confirms its key, which
// goes to the key store under the pad's UniqueID.
class TPIDTakerHID final : public TSyncPidThreadBase {
 public:
  // hid: the factory's kind-6 object, given back on destruction.
  TPIDTakerHID(const TDeviceParams& params, TPidCaptureOps ops, THidInputFactory& factory,
               THidInputUse<THidInputVGV1> hid);
  ~TPIDTakerHID() override;

 protected:
  void Execute() override;

 private:
  TDeviceParams FParams;
  TPidCaptureOps FOps;
  THidInputFactory& FFactory;
  THidInputUse<THidInputVGV1> FHidInput;
  TPadId localfakePID{};
};

// Writes the host's key to a first-generation pad; the pad takes it after a press.
class TSyncPidThreadHidWrite final : public TSyncPidThreadBase {
 public:
  TSyncPidThreadHidWrite(THidInputVGV1* AHidInput, const uint8_t* APKey, uint32_t ASize);
  ~TSyncPidThreadHidWrite() override;

 protected:
  void Execute() override;

 private:
  const uint8_t* FPKey;
  uint32_t FSize;
  bool Started = false;
  THidInputVGV1* FHidInput;
};

// Kind 6: a TPIDTakerHID (null when the factory has no kind-6 object for
// the pad); every other kind a TPIDTakerV2.
std::unique_ptr<TSyncPidThreadBase> CreatePidTaker(const TDeviceParams& Params, TPidCaptureOps ops);

}  // namespace pvpad
