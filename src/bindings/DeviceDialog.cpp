/*
 * Wraps one dialog of the dialog library behind logged operations that answer false instead of
 * throwing, and holds the runner thread that keeps the dialog in its running state. Operation
 * supplies the logging, the driver-handle check and, for calls that need it, the check that
 * SetName has chosen a dialog; each body copies the dialog id under FLock and calls the library
 * outside it. Variable ids are narrowed to 32 bits on the way out and widened again on the way in
 * through FVariableIds. Run, StopRunner, TakeRunner and Close hand the runner over under the lock,
 * and RetireRunner stops it or leaves it to the graveyard.
 */
#include "bindings/DeviceDialog.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "bindings/DialogRunner.h"
#include "bindings/VgUiDriver.h"
#include "base/Log.h"
#include "base/FileLog.h"

namespace pvpad {

namespace {

std::string Line(std::string_view operation, std::string_view text) {
  return "TDeviceDialog." + std::string(operation) + ": " + std::string(text);
}

// Up to 16 hex digits plus the prefix and the terminator fit the 24-byte buffer.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

TDeviceDialog::TDeviceDialog(TVgUiDriver& driver, intptr_t handle, TRunnerGraveyard& graveyard)
    : FDriver(driver), FHandle(handle), FGraveyard(graveyard) {
  Log("TDeviceDialog.Create: entering.");
  try {
    // A failure here is rethrown after logging, so no dialog object is made.
    FDialogDriverHandle = FDriver.CreateDialogDriver();
  } catch (const std::exception& e) {
    Log(Line("Create", std::string("exception. ") + e.what()));
    throw;
  }
  Log("TDeviceDialog.Create: exiting.");
}

TDeviceDialog::~TDeviceDialog() {
  try {
    Log("TDeviceDialog.Destroy: entering.");
    // Stops any runner still held; errors are swallowed so that nothing escapes the destructor.
    StopRunner();
    Log("TDeviceDialog.Destroy: exiting.");
  } catch (...) {
  }
}

template <class Body>
bool TDeviceDialog::Operation(std::string_view name, bool needsDialog, Body&& body) {
  Log(Line(name, "entering."));
  bool result = false;
  try {
    // A zero dialog driver handle makes every operation answer false without calling the library.
    bool ready = FDialogDriverHandle != 0;
    if (needsDialog) {
      // FDialogIdAvailable is read under the lock because SetName on another thread may be
      // changing it.
      std::scoped_lock guard(FLock);
      ready = ready && FDialogIdAvailable;
    }
    // A body's own false, such as a refused variable id, also becomes the result.
    if (ready) result = body();
  } catch (const std::exception& e) {
    Log(Line(name, std::string("exception. ") + e.what()));
    result = false;
  }
  Log(Line(name, std::string("exiting, result = ") + (result ? "True" : "False")));
  return result;
}

bool TDeviceDialog::SetConfigurationFromStream(const std::u16string& configurationXml) {
  return Operation("SetConfigurationFromStream", false, [&] {
    FDriver.DriverSetConfiguration(FDialogDriverHandle, configurationXml);
    return true;
  });
}

bool TDeviceDialog::SetName(const std::u16string& DialogName) {
  return Operation("SetName", false, [&] {
    {
      std::scoped_lock guard(FLock);
      // The id is marked unavailable before the library call, so operations on other threads that
      // need a dialog answer false while it changes; if the call throws, it stays unavailable
      // until a later SetName succeeds.
      FDialogIdAvailable = false;
    }
    const uint32_t id = FDriver.DriverGetDialogId(FDialogDriverHandle, DialogName);
    // The lock is taken again only to store the result, never across the library call.
    std::scoped_lock guard(FLock);
    FDialogId = id;
    FDialogIdAvailable = true;
    return true;
  });
}

bool TDeviceDialog::GetStateIdByName(const std::u16string& StateName, uint32_t& StateId) {
  return Operation("GetStateIdByName", true, [&] {
    uint32_t dialogId;
    {
      std::scoped_lock guard(FLock);
      dialogId = FDialogId;
    }
    StateId = FDriver.DialogGetStateIdByName(FDialogDriverHandle, dialogId, StateName);
    return true;
  });
}

bool TDeviceDialog::GetStateIdByType(uint32_t StateType, uint32_t& StateId) {
  return Operation("GetStateIdByType", true, [&] {
    uint32_t dialogId;
    {
      std::scoped_lock guard(FLock);
      dialogId = FDialogId;
    }
    StateId = FDriver.DialogGetStateIdByType(FDialogDriverHandle, dialogId, StateType);
    return true;
  });
}

bool TDeviceDialog::SetState(uint32_t StateId) {
  // No test: the library answers for a driver without a dialog.
  Log(Line("SetState", "entering."));
  bool result = false;
  try {
    uint32_t dialogId;
    {
      std::scoped_lock guard(FLock);
      dialogId = FDialogId;
    }
    // The dialog id used is the one stored last, 0 before any SetName.
    FDriver.DialogSetCurrentState(FDialogDriverHandle, dialogId, StateId);
    result = true;
  } catch (const std::exception& e) {
    Log(Line("SetState", std::string("exception. ") + e.what()));
  }
  Log(Line("SetState", std::string("exiting, result = ") + (result ? "True" : "False")));
  return result;
}

bool TDeviceDialog::RememberVariableId(std::string_view operation, uint64_t fullId, uint32_t& VariableId) {
  // E.g. 0x100000005 is handed out as 5; a later 0x200000005 also maps to 5 and is refused, while
  // 0x100000005 again is accepted.
  const auto low = static_cast<uint32_t>(fullId);
  std::scoped_lock guard(FLock);
  auto [known, inserted] = FVariableIds.emplace(low, fullId);
  // emplace keeps the first full id for a low value; only a different full id counts as a
  // conflict.
  if (!inserted && known->second != fullId) {
    Log(Line(operation, "variable id " + Hex(fullId) + " has the same low 32 bits as " + Hex(known->second) + "."));
    return false;
  }
  VariableId = low;
  return true;
}

uint64_t TDeviceDialog::FullVariableId(uint32_t VariableId) {
  std::scoped_lock guard(FLock);
  auto known = FVariableIds.find(VariableId);
  // A low value never handed out is passed on unchanged, widened to 64 bits.
  return known == FVariableIds.end() ? VariableId : known->second;
}

bool TDeviceDialog::DialogGetVariableId(const std::u16string& VariableName, uint32_t& VariableId) {
  return Operation("DialogGetVariableId", true, [&] {
    uint32_t dialogId;
    {
      std::scoped_lock guard(FLock);
      dialogId = FDialogId;
    }
    const uint64_t id = FDriver.DialogGetVariableId(FDialogDriverHandle, dialogId, VariableName);
    return RememberVariableId("DialogGetVariableId", id, VariableId);
  });
}

bool TDeviceDialog::StateGetVariableId(uint32_t StateId, const std::u16string& VariableName, uint32_t& VariableId) {
  return Operation("StateGetVariableId", true, [&] {
    uint32_t dialogId;
    {
      std::scoped_lock guard(FLock);
      dialogId = FDialogId;
    }
    const uint64_t id = FDriver.StateGetVariableId(FDialogDriverHandle, dialogId, StateId, VariableName);
    return RememberVariableId("StateGetVariableId", id, VariableId);
  });
}

bool TDeviceDialog::VariableSetValue(uint32_t VariableId, const std::u16string& VariableValue) {
  return Operation("VariableSetValue", false, [&] {
    FDriver.VariableSetValue(FDialogDriverHandle, FullVariableId(VariableId), VariableValue);
    return true;
  });
}

bool TDeviceDialog::VariableGetValue(uint32_t VariableId, const char16_t*& VariableValue) {
  return Operation("VariableGetValue", false, [&] {
    std::u16string value = FDriver.VariableGetValue(FDialogDriverHandle, FullVariableId(VariableId));
    std::scoped_lock guard(FLock);
    // Each thread has its own slot, so a value read by the runner's handler does not free text
    // another thread still holds.
    std::u16string& slot = FVariableValue[std::this_thread::get_id()];
    slot = std::move(value);
    VariableValue = slot.c_str();
    return true;
  });
}

bool TDeviceDialog::Run(TExternalOnCheckTerminateHandler CheckHandler, intptr_t lParam) {
  Log("TDeviceDialog.Run: entering.");
  bool result = false;
  try {
    // Any earlier runner is stopped first, so each Run replaces the previous one.
    StopRunner();  // one runner at a time
    bool closed;
    {
      std::scoped_lock guard(FLock);
      closed = FClosed;
      // The handler and lParam are stored even when closed; CheckTerminate copies them under the
      // same lock.
      FCheckHandler = CheckHandler;
      FLParam = lParam;
    }
    if (closed) {
      Log("TDeviceDialog.Run: the dialog is released.");
    } else {
      // The runner holds a shared pointer to this dialog, so the dialog must already be owned by a
      // shared_ptr; otherwise shared_from_this throws and Run answers false.
      auto runner = std::make_shared<TDialogRunner>(shared_from_this());
      runner->Start();
      std::shared_ptr<TDialogRunner> previous;
      {
        // Released or shut down meanwhile: the new runner is not kept, or it
        // would outlive the release (it and the dialog hold each other).
        std::scoped_lock guard(FLock);
        // FClosed is checked again because Close may have run between the first check and the
        // start.
        closed = FClosed;
        if (!closed) previous = std::exchange(FDialogRunner, runner);
      }
      RetireRunner(std::move(previous), FGraveyard);  // a Run on another thread in between
      if (closed) {
        Log("TDeviceDialog.Run: the dialog is released.");
        RetireRunner(std::move(runner), FGraveyard);
      } else {
        // Blocks until the runner has tried to switch to the running state; false when that
        // failed.
        result = runner->WaitRunning();
      }
    }
  } catch (const std::exception& e) {
    Log(Line("Run", std::string("exception. ") + e.what()));
  }
  Log(std::string("TDeviceDialog.Run: exiting, result = ") + (result ? "True" : "False"));
  return result;
}

void TDeviceDialog::StopRunner() { RetireRunner(TakeRunner(), FGraveyard); }

std::shared_ptr<TDialogRunner> TDeviceDialog::TakeRunner() {
  std::scoped_lock guard(FLock);
  return std::move(FDialogRunner);
}

std::shared_ptr<TDialogRunner> TDeviceDialog::Close() {
  std::scoped_lock guard(FLock);
  FClosed = true;
  // The runner is handed out still running; the caller stops it.
  return std::move(FDialogRunner);
}

bool TDeviceDialog::CheckTerminate() {
  TExternalOnCheckTerminateHandler handler;
  intptr_t lParam;
  {
    std::scoped_lock guard(FLock);
    handler = FCheckHandler;
    lParam = FLParam;
  }
  // The handler is copied and called outside the lock, so it may call back into this object; with
  // no handler, the runner stops at its next check.
  return handler != nullptr && handler(FHandle, lParam) != 0;
}

}  // namespace pvpad
