#pragma once
// The configuration wizard (TPVConfigForm2): searches for pads in phases,
// lists the finds with a glyph per kind, confirms the chosen pad's identity
// and hands its settings string back. It stores nothing itself. Its logic
// sees the controls through FormView and the driver through TWizardDriver.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Helpers.h"
#include "model/DeviceKind.h"
#include "model/DeviceParams.h"
#include "model/PID.h"
#include "platform/Form.h"
#include "platform/WindowThread.h"
#include "windows/ConfigFormBase.h"
#include "windows/WindowServices.h"

namespace pvpad {

enum TSearchState { ssStart, ssSearchHIDWintabProlific, ssSearchSerial, ssSelectDevice, ssFinish };

inline constexpr uint32_t kSaveTimerMs = 5000;
inline constexpr uint32_t kSaveTimerFastMs = 1;
inline constexpr int kWizardWidth = 561;
inline constexpr int kWizardHeight = 308;
inline constexpr int kPadRowHeight = 32;
inline constexpr const char* kNoPadSettings = "000000000000000001no pad";

// What the wizard asks of the driver. The calls block the window thread, which
// keeps serving its dispatcher meanwhile (the pad-ID window, search events).
class TWizardDriver {
 public:
  virtual ~TWizardDriver() = default;
  virtual std::unique_ptr<TWizardSearch> StartSearch(const TWizardSearchRequest& request,
                                                     TWizardSearchEvents events) = 0;
  // Stops the search and waits for its threads.
  virtual void FreeSearch(std::unique_ptr<TWizardSearch> search) = 0;
  virtual bool GetDeviceID(const TDeviceParams& params, uint64_t owner) = 0;
  virtual void ResetPID() = 0;
  virtual TPadId ReadPID() = 0;
  virtual void SetOEMType(uint8_t oemType) = 0;
  virtual TDeviceKindSet AllowedKinds() = 0;
};

// The driver through the window services on a driver worker of its own.
std::unique_ptr<TWizardDriver> MakeServiceWizardDriver();

// The driver state the wizard reads, taken when it is made.
struct TWizardOptions {
  bool AutoSearch = false;               // ConfigAutoSearch
  bool InFastGetDeviceSettings = false;
  bool InConfigurePad = false;
  bool UseWintabDevices = false;
  bool UseTabletPCDevices = false;
  std::string SettingsIn;  // ConfigSettingsIn, 8-bit
  std::string Caption;     // the branding's DialogsCaption, 8-bit
  std::optional<TBitmap> Logo, LinkImage;
  std::string LinkText;
};

// The user texts, read when the window is built.
struct TWizardTexts {
  std::u16string Congratulations, Ok, Cancel, Close, PressOk, NoPadFound, NoPadFoundLong, Installation, Intro, Next,
      Collecting, Searching, SearchingText, InProgress, Completed, Found, SeveralFound, ChooseDevice, PressNext,
      SearchSerial, SearchAgain, NoDevicesLong, Pwait;
  static TWizardTexts Read();
};

// The window's controls at their places; the pad list's rows come from `drawRow`.
platform::FormSpec ConfigWizardSpec(const TWizardOptions& options, const TWizardTexts& texts,
                                    platform::DrawRowFn drawRow = {});

class TPVConfigForm2 final : public TPVConfigFormBase, public platform::FormLogic {
 public:
  TPVConfigForm2(TWizardDriver& driver, TWizardOptions options, intptr_t owner = 0, bool disableOwner = false);
  ~TPVConfigForm2() override;

  platform::FormSpec Spec();

  void Shown(platform::FormView& view) override;  // FormShow
  void Changed(platform::FormView&, std::string_view) override {}
  bool OkPressed(platform::FormView&) override { return false; }
  void Clicked(platform::FormView& view, std::string_view control) override;
  void DoubleClicked(platform::FormView& view, std::string_view control) override;
  bool CloseRequested(platform::FormView& view) override;  // the close image and box: Cancel
  void Closed(platform::FormView& view) override;

  // What OK or Cancel wrote (ConfigSettingsOut), and whether OK closed the window.
  const std::string& SettingsOut() const { return FSettingsOut; }
  bool Confirmed() const { return FConfirmed; }

  TDeviceKindSet KindsOfPhase(TSearchState phase) const;
  bool MorePhasesLeft() const;
  bool InSearch() const;
  bool HidAlreadyListed(const TDeviceParams& params) const;
  int SelectedPadIndex() const;
  // The glyph's resource name, "" for none.
  static std::string_view GlyphForKind(const TDeviceParams& params);
  // The list entry's text (8-bit), "" for a kind the wizard does not list.
  static std::string EntryText(const TDeviceParams& params);
  // One entry's drawing for its size, the text measured by `width`.
  platform::RowDrawing DrawEntry(int index, int width, int height, bool selected, const TextWidthFn& textWidth,
                                 int lineHeight) const;

  TSearchState SearchState = ssStart;
  TSearchState NextSearchState = ssSearchHIDWintabProlific;
  bool AutoGetPIDEnabled = true;
  TDeviceParams SelectedDeviceParams{};
  std::vector<TDeviceParams> DevicesFound;
  uint32_t Generation() const { return FGeneration; }

 private:
  void EnterMode(TSearchState mode);
  void StartNextPhase();
  void StartSearch();
  void StopSearch();
  void OnDeviceFound(uint32_t generation, const TDeviceParams& params, int32_t errorCode);
  void OnProgress(uint32_t generation, int32_t max, int32_t position);
  void OnFinish(uint32_t generation);
  void PostNextPress(uint32_t generation);
  void StopPressTimer();
  void ShowNoPadFound();
  void AddDevice(const TDeviceParams& params, const std::string& text);
  void ReduceToSelection();
  void ShowPadFound();
  void NextClick();
  void OkClick();
  void CancelClick();
  void SearchMoreClick();
  void SearchAgainClick();
  void StartSaveTimer();
  void StopSaveTimer();
  void SetNext(bool visible, bool enabled);
  void SetItems();

  TWizardDriver& FDriver;
  TWizardOptions FOptions;
  TWizardTexts FTexts;
  TDeviceKindSet FAllowed;
  std::map<std::string, TBitmap, std::less<>> FGlyphs;
  std::vector<std::string> FEntries;  // parallel to DevicesFound
  std::unique_ptr<TWizardSearch> PadSearch;
  uint32_t FGeneration = 0;
  platform::FormView* FView = nullptr;  // between Shown and Closed
  platform::TimerId FSaveTimer = 0, FPressTimer = 0;
  bool FNextEnabled = false;
  bool FListEnabled = true;
  bool FBusy = false;  // inside a press's driver calls
  std::string FSettingsOut;
  bool FConfirmed = false;
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);  // posted calls check it
};

// Makes, shows modally and frees the wizard (the caller's thread waits); the
// settings string on OK, none on Cancel, "Close" or without a display.
// `settingsOut` gets ConfigSettingsOut either way.
std::optional<std::string> RunConfigWizard(TWizardOptions options, intptr_t owner, bool disableOwner,
                                           std::string& settingsOut);

}  // namespace pvpad
