#pragma once
// The configuration window (TPVConfigForm): the automatic search over the
// USB-serial ports, a Wintab tablet and the other ports, the manual choice of
// a port and pad type, the check and the test of the pad, and the settings
// string of the chosen pad on OK. Its driver calls go to its TDriverWorker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DeviceParams.h"
#include "platform/Event.h"
#include "platform/Form.h"
#include "platform/Version.h"
#include "platform/WindowThread.h"
#include "windows/ConfigFormBase.h"
#include "windows/DriverWorker.h"
#include "windows/LinkLabel.h"

namespace pvpad {

inline constexpr int kConfigFormWidth = 451;
inline constexpr int kConfigFormHeight = 248;
inline constexpr int kTestAreaWidth = 218;
inline constexpr int kTestAreaHeight = 80;
inline constexpr uint32_t kConfigTimer1Ms = 75;   // the test's frame take
inline constexpr uint32_t kConfigTimer2Ms = 250;  // the tablet region follows the window
inline constexpr uint32_t kCheckPauseMs = 500;

// The pad type list's fixed entries; a found tablet's name follows them.
enum TPadTypeIndex : int { ptNoPad = 0, ptOrad = 1, ptKQ = 2, ptZPad = 3, ptSignature = 4, ptTablet = 5 };
inline constexpr const char* kPadTypeNames[] = {"no pad", "oradRPad / oradPad ", "KQ Pad ", "ZPad",
                                                "Signature device"};

// What the window is given by its caller (read on the caller's thread).
struct TConfigFormInput {
  std::string SettingsIn;  // ConfigSettingsIn
  TDeviceParams Configured{};  // globPSP's parameters when the window opens
  bool InConfigurePad = false;
  bool UseWintabDevices = false;
  bool UseTabletPCDevices = false;
  std::string DialogsCaption;  // 8-bit
  std::optional<TBitmap> Logo, CopyrightLinkImage;
  std::string CopyrightLinkText;
  intptr_t ParentWindow = 0;
  bool DisableParent = false;
};

// The pad type a check's answer selects by its first four characters.
int PadTypeOfAnswer(const std::string& answer);
// Whether the pad type (an entry of the list) has an identity.
bool PadTypeHasID(const std::string& padType);
// ApplySerialType's record: a serial pad at the port described by its type string.
TDeviceParams SerialTypeParams(const std::string& typeStr, int32_t port, bool typeHasID);
// The automatic search's order: the USB-serial ports that are in the list,
// then every other entry of the list in its order, each once.
std::vector<std::string> SearchOrder(const std::vector<std::string>& portList,
                                     const std::vector<std::string>& usbSerialPorts);

// The Wintab panel for a found tablet: which radio buttons show, which is chosen.
struct TWintabChoice {
  bool TabletPCVisible = true, OthersVisible = true;
  int Selected = 0;  // radio index
};
TWintabChoice WintabChoiceFor(const std::string& tabletName, bool useWintab, bool useTabletPC);
// Radio index (Tablet PC, ePad, Topaz, Other) to the kind and the port code of the test.
TDeviceKind KindOfWintabRadio(int index);

platform::FormSpec ConfigFormSpec(const TConfigFormInput& input);

// The start page's labels for the settings string the window was given: its
// device type ("Wintab: " names from their ninth character) and port ("Com: "
// and its number, or "Wintab device"), and its identity; "No pad" and
// "Com: 0" for a string that names no device.
struct TSettingsLabels {
  std::u16string Type, Port;
  TPadId PID{};
};
TSettingsLabels SettingsLabelsOf(const std::string& settings);

class TPVConfigForm final : public TPVConfigFormBase, public platform::FormLogic {
 public:
  explicit TPVConfigForm(TConfigFormInput input);
  ~TPVConfigForm() override;

  // Shows the window modally; Ok with ConfigSettingsOut set, else Cancel.
  platform::ModalResult ShowModal();
  const std::string& ConfigSettingsOut() const { return FSettingsOut; }

  void Shown(platform::FormView& view) override;  // FormShow
  void Changed(platform::FormView& view, std::string_view control) override;
  bool OkPressed(platform::FormView&) override { return false; }
  void Clicked(platform::FormView& view, std::string_view control) override;
  void DoubleClicked(platform::FormView& view, std::string_view control) override;
  bool CloseRequested(platform::FormView& view) override;
  void Closing(platform::FormView& view) override;
  void Closed(platform::FormView& view) override;

  // The routines, for the logic's tests.
  void MakeVisible(bool value);
  void ManualConfiguration();
  void AutomaticSearch();
  void CheckPadClick();
  void TestClick();
  void Ok();
  void Cancel();
  bool OkEnabled() const { return FOkEnabled; }
  bool TestRunning() const { return FTestRunning; }
  bool Searching() const { return FBusy; }
  const TDeviceParams& SelectedDeviceParams() const { return FSelected; }
  const std::vector<std::string>& SearchPortList() const { return FSearchPortList; }

 private:
  bool IsWintabEntry(int portIndex) const;
  int32_t SelectedPort() const;
  std::string PortEntry(int index) const;
  void doComList();
  void CheckPad();
  void CheckTest();
  void ShowPID();
  void EndPadCheck();
  void ApplySerialType(const std::string& typeStr);
  void Delay(uint32_t ms);
  void SetBusy(bool busy);
  void SetOkEnabled(bool enabled);
  void Strip(const std::u16string& text, uint32_t color);
  std::u16string ProbeText(const std::string& entry) const;
  bool ProbeSerial(int32_t port, bool inSearch);
  bool ProbeWintab(bool inSearch);
  void ShowWintabPanel(const std::string& name);
  void ReportFound(bool wintab);
  void NoPadFound();
  void StartTest();
  void EndUP();
  void Timer1Timer();
  void Timer2Timer();
  void SendRegion();
  void StopTimers();
  void ManualSelectionChanged();
  void PublishTabletParams();
  // Runs fn on the worker and waits serving; false when the worker refused or fn threw (logged).
  bool Driver(const char* what, std::function<void()> fn);

  TConfigFormInput FInput;
  TLinkLabelD6 FLink{"LinkLabel"};
  TDriverWorker FWorker;
  platform::FormView* FView = nullptr;  // between Shown and Closed
  platform::Event FStop{true};          // a probe in progress ends at once
  std::string FSettingsOut;
  TDeviceParams FSelected{};  // all zero at creation
  bool FSelectionValid = false;
  std::vector<std::string> FPorts;  // the port list's entries
  std::vector<std::string> FSearchPortList;
  size_t FResumeAt = 0;
  bool PadFoundInSearch = false;
  bool FEverFound = false;
  int FFoundEntry = -1;  // the port list's entry of the last find
  std::string CheckedTypeStr;
  int FCheckedType = -1;
  bool TypeHasID = false;
  TPadId FPID{};
  bool FIdentityValid = false;
  std::string FTabletName;
  bool FBusy = false;
  bool FOkEnabled = false;
  bool FTestRunning = false;
  bool FClosing = false;
  platform::TimerId FTimer1 = 0, FTimer2 = 0;
  platform::Rect FRegion{};
};

}  // namespace pvpad
