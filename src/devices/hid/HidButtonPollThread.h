#pragma once
// The button poll of a colour pad in document view and dialog modes. A poll
// cycle takes the pad's command lock, then FPollCS; Enable takes only
// FPollCS, so once Enable(false) has returned no cycle is running, also when
// the caller holds the command lock. The display-button callbacks run
// outside both.
#include <mutex>

namespace pvpad {

class THidInputVGTinzelMBase;

class THidInputVGTinzelMBase_ButtonPollThread {
 public:
  explicit THidInputVGTinzelMBase_ButtonPollThread(THidInputVGTinzelMBase& device) : FDevice(device) {}
  ~THidInputVGTinzelMBase_ButtonPollThread();
  THidInputVGTinzelMBase_ButtonPollThread(const THidInputVGTinzelMBase_ButtonPollThread&) = delete;
  THidInputVGTinzelMBase_ButtonPollThread& operator=(const THidInputVGTinzelMBase_ButtonPollThread&) = delete;

  // The previous state.
  bool Enable(bool Enabled);
  bool Enabled();
  THidInputVGTinzelMBase& Device() const { return FDevice; }
  // Ends the thread and waits for it; the pad object calls it before its parts go.
  void Terminate();

 private:
  std::mutex FPollCS;  // one poll cycle and FEnabled
  bool FEnabled = false;
  THidInputVGTinzelMBase& FDevice;
};

}  // namespace pvpad
