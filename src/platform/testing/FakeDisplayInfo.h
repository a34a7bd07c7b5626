#pragma once
// A display for tests: monitors and an orientation set by the test; counts refreshes.
#include <mutex>

#include "platform/DisplayInfo.h"

namespace pvpad::platform {

class FakeDisplayInfo final : public IDisplayInfo {
 public:
  FakeDisplayInfo() { InstallDisplayInfo(this); }
  ~FakeDisplayInfo() override { InstallDisplayInfo(nullptr); }
  FakeDisplayInfo(const FakeDisplayInfo&) = delete;
  FakeDisplayInfo& operator=(const FakeDisplayInfo&) = delete;

  void Set(TDisplaySnapshot snapshot) {
    std::scoped_lock lock(m_);
    next_ = std::move(snapshot);
  }
  TDisplaySnapshot Snapshot() override {
    std::scoped_lock lock(m_);
    return current_;
  }
  // The fake shows what was set at the next refresh, as the real one does.
  void Refresh() override {
    std::scoped_lock lock(m_);
    current_ = next_;
    ++refreshes_;
  }
  int Refreshes() {
    std::scoped_lock lock(m_);
    return refreshes_;
  }

 private:
  std::mutex m_;
  TDisplaySnapshot current_, next_;
  int refreshes_ = 0;
};

}  // namespace pvpad::platform
