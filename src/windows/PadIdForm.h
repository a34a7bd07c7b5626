#pragma once
// The pad-ID window (TFormGetPID): explains the press on the pad, shows a
// picture of the pad kind, starts the exchange's worker and lets the user
// cancel. Its logic sees the controls through FormView only.
#include <cstdint>
#include <optional>

#include "model/DeviceKind.h"
#include "platform/Form.h"
#include "platform/WindowThread.h"

namespace pvpad {

// The exchange's worker as the window drives it (its owner links it).
class TPadIdWorker {
 public:
  virtual ~TPadIdWorker() = default;
  virtual void Start() = 0;
  virtual void Terminate() = 0;
};

inline constexpr uint32_t kPadIdTimer1Ms = 25;
inline constexpr uint32_t kPadIdSettleMs = 2000;
inline constexpr uint32_t kPadIdSettleHidMs = 250;

// The window's controls at their places, texts in the current language; the
// branding logo (when given) replaces the built-in one.
platform::FormSpec PadIdFormSpec(const std::optional<TBitmap>& brandingLogo = std::nullopt);

class TFormGetPID final : public platform::FormLogic {
 public:
  // The kind and version of the current pad (globPSP) when the window shows.
  TFormGetPID(TDeviceKind kind, int32_t deviceVersion);
  ~TFormGetPID() override;
  TFormGetPID(const TFormGetPID&) = delete;
  TFormGetPID& operator=(const TFormGetPID&) = delete;

  // Set by the owner before the window shows; none leaves a window that only waits for Cancel.
  TPadIdWorker* SyncPidThread = nullptr;

  void Shown(platform::FormView& view) override;  // FormShow
  void Changed(platform::FormView&, std::string_view) override {}
  bool OkPressed(platform::FormView&) override { return false; }
  void Clicked(platform::FormView& view, std::string_view control) override;  // BitBtn1
  bool CloseRequested(platform::FormView& view) override;                     // FormCloseQuery, close image
  void Closed(platform::FormView& view) override;                             // FormDestroy

  void takePID();
  bool Cancelled() const { return FCancelled; }
  // Whether the pad must settle first, and for how long (0: it need not).
  static uint32_t SettleMs(TDeviceKind kind, int32_t deviceVersion);

 private:
  void Timer1Timer();
  void Timer2Timer();
  void Cancel(platform::FormView& view);
  void StopTimers();

  TDeviceKind FKind;
  int32_t FVersion;
  platform::FormView* FView = nullptr;  // between Shown and Closed
  platform::TimerId FTimer1 = 0, FTimer2 = 0;
  bool FCancelled = false;
  bool FTaken = false;
};

}  // namespace pvpad
