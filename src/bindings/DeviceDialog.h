#pragma once
// One on-pad dialog: a dialog driver of the dialog library with the dialog
// chosen by name, and the runner that runs it. Every operation logs its entry
// and result; a failure of the library is logged and answers false.
// Calls may come from several threads at once (the host's and the runner's);
// the dialog id, the kept value text, the variable ids and the runner are
// guarded by the object's lock, which is never held during a library call.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pvpad {

class TVgUiDriver;
class TDialogRunner;
class TRunnerGraveyard;

// The host's check handler: non-zero to go on running.
using TExternalOnCheckTerminateHandler = uint8_t (*)(intptr_t DialogHandle, intptr_t lParam);

class TDeviceDialog : public std::enable_shared_from_this<TDeviceDialog> {
 public:
  // Creates the dialog driver; a failure is logged and raised again. `handle`
  // is what the host knows this object by; `graveyard` takes runners that
  // cannot be joined at once and outlives the object.
  TDeviceDialog(TVgUiDriver& driver, intptr_t handle, TRunnerGraveyard& graveyard);
  // The runner must have been stopped (StopRunner). The dialog driver stays:
  // the library has no call to free one.
  ~TDeviceDialog();
  TDeviceDialog(const TDeviceDialog&) = delete;
  TDeviceDialog& operator=(const TDeviceDialog&) = delete;

  intptr_t Handle() const { return FHandle; }

  bool SetConfigurationFromStream(const std::u16string& configurationXml);
  bool SetName(const std::u16string& DialogName);
  bool GetStateIdByName(const std::u16string& StateName, uint32_t& StateId);
  bool GetStateIdByType(uint32_t StateType, uint32_t& StateId);
  bool SetState(uint32_t StateId);
  // Variable ids are handed out as their low 32 bits and mapped back to the
  // full id; a second id with the same low bits is refused.
  bool DialogGetVariableId(const std::u16string& VariableName, uint32_t& VariableId);
  bool StateGetVariableId(uint32_t StateId, const std::u16string& VariableName, uint32_t& VariableId);
  bool VariableSetValue(uint32_t VariableId, const std::u16string& VariableValue);
  // The text stays valid until the next VariableGetValue on this object or its end.
  bool VariableGetValue(uint32_t VariableId, const char16_t*& VariableValue);
  // Stops a runner still alive, starts a new one and waits until it has
  // switched to the running state: false when it could not.
  bool Run(TExternalOnCheckTerminateHandler CheckHandler, intptr_t lParam);
  // Stops the runner and joins it, unless called from its own thread.
  void StopRunner();
  // The runner, taken out unstopped.
  std::shared_ptr<TDialogRunner> TakeRunner();
  // Release and shut-down: from now on Run starts no runner. The runner it
  // had, taken out unstopped (shut-down stops and waits for them all at once).
  std::shared_ptr<TDialogRunner> Close();
  // The runner's question: the host's handler with this object's handle.
  bool CheckTerminate();

 private:
  template <class Body>
  bool Operation(std::string_view name, bool needsDialog, Body&& body);
  bool RememberVariableId(std::string_view operation, uint64_t fullId, uint32_t& VariableId);
  uint64_t FullVariableId(uint32_t VariableId);

  TVgUiDriver& FDriver;
  const intptr_t FHandle;
  TRunnerGraveyard& FGraveyard;
  uint32_t FDialogDriverHandle = 0;

  std::mutex FLock;
  uint32_t FDialogId = 0;
  bool FDialogIdAvailable = false;
  // The last value each thread read: a reader's text stays valid while the
  // runner's handler reads values on its own thread.
  std::map<std::thread::id, std::u16string> FVariableValue;
  std::map<uint32_t, uint64_t> FVariableIds;  // low 32 bits -> full id
  TExternalOnCheckTerminateHandler FCheckHandler = nullptr;
  intptr_t FLParam = 0;
  std::shared_ptr<TDialogRunner> FDialogRunner;
  bool FClosed = false;
};

}  // namespace pvpad
