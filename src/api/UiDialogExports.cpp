// On-pad dialogs defined in XML and run through the dialog library. These
// exports do not start the library: before it has started, and once its
// shut-down has begun, every call fails.
#include <memory>
#include <string>

#include "api/DialogTable.h"
#include "api/ExportSupport.h"
#include "bindings/DeviceDialog.h"
#include "platform/FileIo.h"

using pvpad::TDeviceDialog;
using pvpad::TDialogTable;

namespace {

// The dialog library refuses a configuration above 1 MiB; a file's bytes
// never become fewer characters, so a larger file is refused before it is read.
constexpr size_t kMaxConfigurationFileBytes = size_t{1} << 20;

// A null text becomes an empty string, so each export hands a null name, value or XML on as empty
// text rather than failing.
std::u16string Text(const PVChar16* text) { return text ? std::u16string(text) : std::u16string(); }

// Returns true, after logging under the export's name, when the call cannot go ahead. Every caller
// then returns 0, or nothing for UID_Release, without touching the table further.
bool NotStarted(const TDialogTable::TCall& call, const char* exportName) {
  if (call.Open()) return false;
  Log(std::string(exportName) + ": the library is not started.");
  return true;
}

// Runs `body` on the handle's dialog; False when the library is not started
// or the handle is unknown.
template <class Body>
PVBool OnDialog(const char* exportName, PVDialogHandle handle, Body&& body) {
  // PVBool{0} is the result handed to Guarded for this export. The body also returns 0 when the
  // library is not started or the handle is not found.
  return Guarded(exportName, PVBool{0}, [&] {
    TDialogTable& table = TDialogTable::Instance();
    TDialogTable::TCall call(table);
    if (NotStarted(call, exportName)) return PVBool{0};
    // The shared_ptr keeps the dialog object alive while `body` runs, even if another call
    // releases the handle meanwhile.
    std::shared_ptr<TDeviceDialog> dialog = table.Find(handle, exportName);
    if (!dialog) return PVBool{0};
    // A body that fails and an unknown handle both give 0, so a caller cannot tell them apart from
    // the result alone.
    return PVBool(body(*dialog) ? 1 : 0);
  });
}

// Reserves a handle first and only then configures the dialog: configuration XML before the name.
// The dialog's own success for either step is not checked.
PVDialogHandle CreateFromText(const char* exportName, const std::u16string& configurationXml,
                              const PVChar16* dialogName) {
  TDialogTable& table = TDialogTable::Instance();
  TDialogTable::TCall call(table);
  if (NotStarted(call, exportName)) return 0;
  const PVDialogHandle handle = table.Add(call);
  // A zero handle from Add is the failure value passed back to the host.
  if (handle == 0) return 0;
  if (std::shared_ptr<TDeviceDialog> dialog = table.Find(handle, exportName)) {
    dialog->SetConfigurationFromStream(configurationXml);
    dialog->SetName(Text(dialogName));
  }
  return handle;
}

}  // namespace

extern "C" {

PVDialogHandle UID_CreateFromStream(const PVChar16* configurationXml, const PVChar16* dialogName) {
  return Guarded("UID_CreateFromStream", PVDialogHandle{0},
                 [&] { return CreateFromText("UID_CreateFromStream", Text(configurationXml), dialogName); });
}

PVDialogHandle UID_CreateFromFile(const PVChar16* fileName, const PVChar16* dialogName) {
  // On a read failure the path and the reason from ReadRegularFile are logged, and 0 is returned.
  // A file above kMaxConfigurationFileBytes never reaches the dialog.
  return Guarded("UID_CreateFromFile", PVDialogHandle{0}, [&]() -> PVDialogHandle {
    const std::string path = platform::Utf16ToUtf8(Text(fileName));
    Log("UID_CreateFromFile: reading file " + path);
    std::string bytes;
    std::string reason;
    if (!platform::ReadRegularFile(path, kMaxConfigurationFileBytes, bytes, &reason)) {
      Log("UID_CreateFromFile: the file " + path + " " + reason + ".");
      Log("UID_CreateFromFile: exception. Cannot open file \"" + path + "\".");
      return 0;
    }
    // The file's bytes are 8-bit text in the Windows code page.
    return CreateFromText("UID_CreateFromFile", platform::AnsiToUtf16(bytes), dialogName);
  });
}

void UID_Release(PVDialogHandle dialog) {
  Guarded("UID_Release", [&] {
    TDialogTable& table = TDialogTable::Instance();
    TDialogTable::TCall call(table);
    if (NotStarted(call, "UID_Release")) return;
    table.Release(dialog);
  });
}

PVBool UID_SetName(PVDialogHandle dialog, const PVChar16* name) {
  return OnDialog("UID_SetName", dialog, [&](TDeviceDialog& d) { return d.SetName(Text(name)); });
}

PVBool UID_GetStateIdByName(PVDialogHandle dialog, const PVChar16* stateName, int32_t* stateId) {
  return OnDialog("UID_GetStateIdByName", dialog, [&](TDeviceDialog& d) {
    uint32_t id = 0;
    if (!d.GetStateIdByName(Text(stateName), id)) return false;
    // stateId may be null: the lookup still runs and its success is reported. The dialog's
    // unsigned id is cast to int32_t, so 0xFFFFFFFF comes out as -1.
    if (stateId) *stateId = static_cast<int32_t>(id);
    return true;
  });
}

PVBool UID_GetStateIdByType(PVDialogHandle dialog, int32_t stateType, int32_t* stateId) {
  return OnDialog("UID_GetStateIdByType", dialog, [&](TDeviceDialog& d) {
    uint32_t id = 0;
    // A negative stateType turns into a large unsigned value, for example -1 becomes 4294967295.
    if (!d.GetStateIdByType(static_cast<uint32_t>(stateType), id)) return false;
    if (stateId) *stateId = static_cast<int32_t>(id);
    return true;
  });
}

PVBool UID_SetState(PVDialogHandle dialog, int32_t stateId) {
  return OnDialog("UID_SetState", dialog,
                  [&](TDeviceDialog& d) { return d.SetState(static_cast<uint32_t>(stateId)); });
}

PVBool UID_DialogGetVariableId(PVDialogHandle dialog, const PVChar16* variableName, int32_t* variableId) {
  return OnDialog("UID_DialogGetVariableId", dialog, [&](TDeviceDialog& d) {
    uint32_t id = 0;
    if (!d.DialogGetVariableId(Text(variableName), id)) return false;
    if (variableId) *variableId = static_cast<int32_t>(id);
    return true;
  });
}

PVBool UID_StateGetVariableId(PVDialogHandle dialog, int32_t stateId, const PVChar16* variableName,
                              int32_t* variableId) {
  return OnDialog("UID_StateGetVariableId", dialog, [&](TDeviceDialog& d) {
    uint32_t id = 0;
    if (!d.StateGetVariableId(static_cast<uint32_t>(stateId), Text(variableName), id)) return false;
    if (variableId) *variableId = static_cast<int32_t>(id);
    return true;
  });
}

PVBool UID_VariableGetValue(PVDialogHandle dialog, int32_t variableId, const PVChar16** value) {
  return OnDialog("UID_VariableGetValue", dialog, [&](TDeviceDialog& d) {
    const char16_t* text = nullptr;
    // `text` points into the dialog's own storage, not into a copy.
    if (!d.VariableGetValue(static_cast<uint32_t>(variableId), text)) return false;
    // The text lives as long as its dialog: released meanwhile, it goes with this call.
    if (!TDialogTable::Instance().IsLive(dialog)) {
      Log("UID_VariableGetValue: dialog handle " + std::to_string(dialog) + " was released during the call.");
      return false;
    }
    // The pointer is written only after the liveness check, so a host never receives text from a
    // released dialog.
    if (value) *value = text;
    return true;
  });
}

PVBool UID_VariableSetValue(PVDialogHandle dialog, int32_t variableId, const PVChar16* value) {
  return OnDialog("UID_VariableSetValue", dialog, [&](TDeviceDialog& d) {
    return d.VariableSetValue(static_cast<uint32_t>(variableId), Text(value));
  });
}

PVBool UID_Run(PVDialogHandle dialog, PVCheckTerminateHandler handler, intptr_t lParam) {
  // A null handler cannot be asked; the runner needs one.
  if (!handler) {
    Log("UID_Run: no check handler.");
    return PVBool{0};
  }
  return OnDialog("UID_Run", dialog, [&](TDeviceDialog& d) { return d.Run(handler, lParam); });
}

}  // extern "C"
