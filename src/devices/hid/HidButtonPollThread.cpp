#include "devices/hid/HidButtonPollThread.h"

#include <utility>

namespace pvpad {

// TODO(document viewer and dialog scripts): the thread itself: every 100 ms,
// under the pad's command lock and FPollCS while enabled, the pad's status
// and its last dialog event, then the display-button callbacks.

THidInputVGTinzelMBase_ButtonPollThread::~THidInputVGTinzelMBase_ButtonPollThread() { Terminate(); }

bool THidInputVGTinzelMBase_ButtonPollThread::Enable(bool Enabled) {
  std::scoped_lock hold(FPollCS);
  return std::exchange(FEnabled, Enabled);
}

bool THidInputVGTinzelMBase_ButtonPollThread::Enabled() {
  std::scoped_lock hold(FPollCS);
  return FEnabled;
}

void THidInputVGTinzelMBase_ButtonPollThread::Terminate() { Enable(false); }

}  // namespace pvpad
