// The dialog-script commands (220) of the colour pads, and the button poll
// that reports display buttons and dialog events to the host.
#include <cstdio>
#include <mutex>
#include <string>

#include "PVPad.h"
#include "base/Log.h"
#include "base/ShortString.h"
#include "devices/hid/DialogScript.h"
#include "devices/hid/HidButtonPollThread.h"
#include "devices/hid/HidInputVGTinzelMBase.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

// Every line from the dialog commands is logged under this prefix, so it reads as the class's own
// log.
constexpr const char* kDialogLogPrefix = "THidInputVGTinzelMBase.";

void DialogLog(const std::string& text) { Log(kDialogLogPrefix + text); }

// One of the host's display-button callbacks (id 36's, then id 45's);
// outside every lock.
void CallLcdButtonCallback(bool second, int32_t code, int32_t event) {
  // With no globals installed, no callback is called.
  DriverGlobals* g = InstalledGlobals();
  if (g == nullptr) return;
  // The callbacks and their user data are kept as integers in atomics; a zero callback value means
  // that none is set, and nothing is called.
  void* user = reinterpret_cast<void*>(g->LcdButtonUserData.load());
  const intptr_t value = second ? g->LcdButtonCallback2.load() : g->LcdButtonCallback.load();
  if (value != 0) reinterpret_cast<PVLcdButtonCallback>(value)(user, code, event);
}

// What the poll asks of a colour pad; each takes its command lock.
class TColourPollPad final : public THidInputVGTinzelMBase_ButtonPollThread::TPad {
 public:
  explicit TColourPollPad(THidInputVGTinzelMBase& pad) : FPad(pad) {}
  // The poll takes the same lock as every host command, so a poll cycle never runs in the middle
  // of a command.
  std::recursive_mutex& CommandLock() override { return FPad.CommandLock(); }
  // A pad that went away is asked nothing more (and nothing is logged).
  bool PollStatus(TPadStatus& status) override {
    // The lock covers the gone check and the status read together, so a pad cannot be asked
    // between them.
    std::scoped_lock step(FPad.CommandLock());
    if (FPad.Gone()) return false;
    const TPadStatus* s = FPad.GetStatusNew();
    if (s == nullptr) return false;
    status = *s;
    // This answer's press, or one an earlier read outside the poll kept.
    status.ButtonEvent = FPad.TakeButtonEvent();
    return true;
  }
  // The && stops a gone pad from being sent a dialog command.
  bool PollLastEvent(int32_t& event) override { return !FPad.Gone() && FPad.DialogGetLastEvent(event); }

 private:
  THidInputVGTinzelMBase& FPad;
};

}  // namespace

// The shared state points at the adapter that FOwnedPad owns; Start() comes last so the thread
// sees Notify and FDevice already set.
THidInputVGTinzelMBase_ButtonPollThread::THidInputVGTinzelMBase_ButtonPollThread(THidInputVGTinzelMBase& device)
    : FOwnedPad(std::make_unique<TColourPollPad>(device)), FShared(std::make_shared<TShared>()) {
  FShared->FDevice = FOwnedPad.get();
  // The first notifier calls id 36's callback and the second calls id 45's.
  FShared->Notify = {[](int32_t code, int32_t event) { CallLcdButtonCallback(false, code, event); },
                     [](int32_t code, int32_t event) { CallLcdButtonCallback(true, code, event); }};
  Start();
}

THidInReportKind THidInputVGTinzelMBase::ParseDialogReport(const THIDInReport& Report) {
  const std::optional<TDialogAnswer> answer = ParseDialogAnswer(Report);
  // A report that is not a dialog answer leaves the five fields from the last answer as they were.
  if (!answer) return horkNone;
  FDialogLastEvent = answer->LastEvent;
  FDialogMetaId = answer->MetaId;
  FDialogVariableId = answer->VariableId;
  FDialogDataType = answer->DataType;
  FDialogData = answer->Data;
  DialogLog("ParseDialogReport: succeeded.");
  return horkDialogSuccess;
}

bool THidInputVGTinzelMBase::SendDialogCommand(uint32_t timeoutMs) {
  // When the send fails, the wait is skipped.
  return SendFeatureCmd() && WaitForReport(horkDialogSuccess, timeoutMs);
}

bool THidInputVGTinzelMBase::DialogLoadScript(int32_t baseMetaId, bool fromBuffer, const std::string& fileName) {
  if (LogEnabled()) {
    char line[64];
    // snprintf cuts the line to 63 characters; only the meta id is put in here.
    std::snprintf(line, sizeof line, "DialogLoadScript(%d, ", baseMetaId);
    DialogLog(line + std::string(BoolText(fromBuffer)) + ", " + fileName + ") called.");
  }
  // The mode switch comes before the name check and outside the lock.
  if (!QuerySetMode(hmConfigurationTransparent, kDialogModeQueryTimeoutMs)) return false;
  // A script taken from the buffer has no name length limit.
  if (!fromBuffer && fileName.size() > kDialogFileNameMax) {
    DialogLog("DialogExecuteScript: file Name is too long: " + fileName);
    return false;
  }
  {
    // The lock is dropped after the send, so the poll and other commands can run between the
    // status reads below.
    std::scoped_lock step(FCommandLock);
    if (!IsOpened()) return false;
    PrepareCommand();
    FillDialogLoadCommand(cmd, baseMetaId, fromBuffer, fileName);
    if (!SendDialogCommand(kDialogLoadTimeoutMs)) return false;
  }
  // The tick difference is unsigned, so a wrapped counter still gives the right elapsed time:
  // start 0xFFFFFF00 and now 0x100 give 0x200.
  const uint32_t start = platform::TickCount();
  for (;;) {
    {
      std::scoped_lock step(FCommandLock);
      const TPadStatus* status = GetStatusNew();
      // State 1 means that the script is running; a missing status just counts as not yet.
      if (status != nullptr && status->UserScriptExecutionState == 1) {
        DialogLog("DialogLoadScript: succeeded.");
        return true;
      }
    }
    // A pad that went away never starts the script.
    if (Gone()) {
      DialogLog("DialogLoadScript: the pad is gone.");
      return false;
    }
    // The status is read at least once before the time limit is checked.
    if (platform::TickCount() - start >= kDialogScriptWaitMs) break;
    platform::Sleep(kDialogScriptPollMs);
  }
  DialogLog("DialogLoadScript: timed out.");
  return false;
}

bool THidInputVGTinzelMBase::DialogExecuteScript() {
  DialogLog("DialogExecuteScript called.");
  // SetMode switches to dialog mode and also turns the button poll on.
  return SetMode(hmDialog);
}

bool THidInputVGTinzelMBase::DialogGetLastEvent(int32_t& lastEvent) {
  DialogLog("DialogGetLastEvent called.");
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  FillDialogCommand(cmd, dscLastEvent, 0, nullptr, 0);
  if (!SendDialogCommand(kDialogAnswerTimeoutMs)) return false;
  // ParseDialogReport filled FDialogLastEvent while SendDialogCommand waited for the answer.
  lastEvent = FDialogLastEvent;
  return true;
}

bool THidInputVGTinzelMBase::DialogReadData(int32_t metaId, int32_t variableId, int32_t& data) {
  DialogLog("DialogReadData called.");
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  uint8_t id[4];
  // The id goes out little-endian: 0x01020304 becomes {04, 03, 02, 01}, and a negative id is cast
  // to unsigned first.
  for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(static_cast<uint32_t>(variableId) >> (8 * i));
  FillDialogCommand(cmd, dscReadVariable, static_cast<uint32_t>(metaId), id, sizeof id);
  if (!SendDialogCommand(kDialogAnswerTimeoutMs)) return false;
  // An answer about another meta or variable id gives false, and data is left unchanged.
  if (FDialogMetaId != metaId || FDialogVariableId != variableId) return false;
  // The stored data is widened by its type byte; an unknown type gives no value.
  const std::optional<int32_t> value = DialogValueOfType(FDialogDataType, FDialogData);
  if (!value) {
    DialogLog("DialogReadData: format unknown (" + std::to_string(FDialogDataType) + ")");
    return false;
  }
  data = *value;
  return true;
}

// The parameters are unnamed because nothing is sent.
bool THidInputVGTinzelMBase::DialogWriteData(int32_t, int32_t, int32_t) {
  DialogLog("DialogWriteData called.");
  return false;
}

bool THidInputVGTinzelMBase::RunBuiltinScript(TBuiltinScript script, int32_t metaId) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  const std::vector<uint8_t> bytes = BuiltinScriptBytes(script, metaId);
  // The fixed built-in meta id goes in the id field, while the caller's metaId travels inside the
  // script bytes.
  FillDialogCommand(cmd, dscScript, kBuiltinScriptMetaId, bytes.data(), bytes.size());
  return SendDialogCommand(kDialogAnswerTimeoutMs);
}

bool THidInputVGTinzelMBase::DialogSetButtonGrayed(int32_t metaId) {
  DialogLog("DialogSetButtonGrayed(" + std::to_string(metaId) + ") called.");
  return RunBuiltinScript(TBuiltinScript::SetButtonGrayed, metaId);
}

bool THidInputVGTinzelMBase::DialogSetGuiElement(int32_t metaId) {
  DialogLog("DialogSetGuiElement(" + std::to_string(metaId) + ") called.");
  return RunBuiltinScript(TBuiltinScript::SetGuiElement, metaId);
}

bool THidInputVGTinzelMBase::DialogClear() {
  DialogLog("DialogClear called.");
  // Clear takes no element, so its meta id is 0.
  return RunBuiltinScript(TBuiltinScript::Clear, 0);
}

}  // namespace pvpad
