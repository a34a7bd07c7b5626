#pragma once
// The display objects the driver talks to: one low-level object (bytes to the
// pad's display) and one high-level object (what a capture shows), installed in
// pairs and never empty while the library is started: placeholders stand in
// when there is no display. Every use goes through DisplayLock.
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "devices/display/LcdBase.h"
#include "devices/display/LcdHl.h"
#include "devices/display/LcdHlData.h"
#include "state/DriverGlobals.h"

namespace pvpad {

// Frees the current low-level object and installs `lcd` (a placeholder when
// null); installs `lcdhl` (a placeholder when null) with its LCD set to the
// `lcd` argument itself, and only then frees the previous high-level object.
void InstallLCDObjects(std::unique_ptr<TLCDBase> lcd, std::unique_ptr<TLCDHLBase> lcdhl);

// f(globLCD, globLCDHL) under DisplayLock; nothing (a default result) before
// start-up made them.
template <class F>
auto WithLCD(F&& f) -> decltype(f(std::declval<TLCDBase&>(), std::declval<TLCDHLBase&>())) {
  DriverGlobals& g = Globals();
  std::scoped_lock hold(g.DisplayLock);
  using R = decltype(f(std::declval<TLCDBase&>(), std::declval<TLCDHLBase&>()));
  if (!g.globLCD || !g.globLCDHL) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  return f(*g.globLCD, *g.globLCDHL);
}

// The capture start's display: cleared, then the prepared content.
void ShowCaptureStartDisplay();

}  // namespace pvpad
