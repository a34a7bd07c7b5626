#pragma once
// The base of the two configuration forms (TPVConfigFormBase): the host's
// owner window and each pad-search error code shown at most once.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Form.h"
#include "platform/Version.h"

namespace pvpad {

class TPVConfigFormBase {
 public:
  // AHandle: the host's window the form stays above (0 none); Disable asks to
  // disable it while the form exists, which X11 has no counterpart for (logged once).
  TPVConfigFormBase(intptr_t AHandle, bool Disable);
  virtual ~TPVConfigFormBase();
  TPVConfigFormBase(const TPVConfigFormBase&) = delete;
  TPVConfigFormBase& operator=(const TPVConfigFormBase&) = delete;

  // CreateParams: the form's owner window becomes the override when one is set.
  void CreateParams(platform::FormSpec& spec) const;
  // Once per code and form: a warning box owned by the form, caption "Error",
  // "strError9" for 9, "Error code %d." for every other code. Codes outside
  // 0..255 are logged and ignored.
  void ShowErrorOnce(int code);

  // The form's own window once shown (0 before and after): boxes and the
  // pad-ID window stay above it.
  void SetWindow(uint64_t window);
  uint64_t Window() const { return FWindow; }

 protected:
  intptr_t FParentWindowOverride;
  bool FDisableParentWindow;
  bool FParentWasEnabled = false;
  std::bitset<256> FErrorsShown;

 private:
  std::atomic<uint64_t> FWindow{0};
};

// Both forms' version label: "Version %d.%d.%d", or "Version %d.%d" when the
// third number is 0.
std::u16string VersionLabelText(const platform::VersionInfo& version);

// The window of the configuration form open now, or 0.
uint64_t OpenConfigFormWindow();

// Counts a configuration window or wizard from its making until its driver
// work (search, check, test) has ended, and a pad-ID exchange (getPID,
// GetDeviceID, SetAESKey) until its settings or key are back in place, so
// that the shut-down waits for it before it frees what that work uses.
class TConfigWindowRun {
 public:
  TConfigWindowRun();
  ~TConfigWindowRun();
  TConfigWindowRun(const TConfigWindowRun&) = delete;
  TConfigWindowRun& operator=(const TConfigWindowRun&) = delete;
};

// One configuration window or wizard at a time: while one holds the claim,
// another asked for (another thread's) gets none.
class TConfigWindowClaim {
 public:
  TConfigWindowClaim();
  ~TConfigWindowClaim();
  TConfigWindowClaim(const TConfigWindowClaim&) = delete;
  TConfigWindowClaim& operator=(const TConfigWindowClaim&) = delete;
  bool Held() const { return FHeld; }

 private:
  bool FHeld;
};

// Waits until no configuration window or wizard runs, up to timeoutMs; false
// when one still runs. Not on the window thread. `nudge` (if any) is called
// about every kConfigWindowNudgeMs meanwhile: the shut-down closes the windows
// again with it, since one asked for but not yet shown when it first closed
// them would otherwise stay open.
inline constexpr uint32_t kConfigWindowNudgeMs = 50;
// The shut-down waits for the runs now: a headless exchange ends at once.
bool ShutdownWaitsForConfigWindows();
bool WaitForConfigWindows(uint32_t timeoutMs, const std::function<void()>& nudge = {});

}  // namespace pvpad
