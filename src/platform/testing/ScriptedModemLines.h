#pragma once
// Modem lines a test drives, installed for a port path with
// platform::InstallModemLines.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/SerialPort.h"

namespace pvpad::platform {

// Lines a test drives: Status is what it last set, DTR and RTS are recorded.
// A change wakes the port at once.
class ScriptedModemLines final : public ModemLines {
 public:
  uint32_t Status() override { return status_.load(); }
  void SetDtr(bool on) override { dtr_ = on; }
  void SetRts(bool on) override { rts_ = on; }
  bool NeedsSampling() const override { return false; }
  void SetChangeNotifier(std::function<void()> notify) override {
    std::scoped_lock hold(notifyLock_);
    notify_ = std::move(notify);
  }
  void SetStatus(uint32_t status) {
    status_ = status;
    std::scoped_lock hold(notifyLock_);
    if (notify_) notify_();
  }
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }

 private:
  std::atomic<uint32_t> status_{0};
  std::atomic<bool> dtr_{false}, rts_{false};
  std::mutex notifyLock_;  // guards notify_; the notifier only writes to an eventfd
  std::function<void()> notify_;
};

}  // namespace pvpad::platform
