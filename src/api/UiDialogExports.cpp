// On-pad dialogs defined in XML and run through the dialog library. These
// exports do not start the library: before it has started there is no dialog
// library binding, and they fail.
#include <fstream>
#include <iterator>

#include "api/ExportSupport.h"



namespace {

std::string Utf16Text(const PVChar16* text) {
  if (!text) return {};
  return platform::Utf16ToUtf8(std::u16string_view(text));
}

// Handles are the dialog objects the create exports handed out; the dialog
// objects themselves come with the dialog engine, so no handle is live yet
// and every handle is refused here instead of being dereferenced.
bool IsLiveHandle(PVDialogHandle handle) {
  (void)handle;
  return false;
}

PVDialogHandle CreateFromText(const std::string& configurationXml, const PVChar16* dialogName) {
  (void)configurationXml;
  (void)dialogName;
  if (!Globals().globUiDriver) return 0;  // the library has not been started
  return 0;
}

}  // namespace

extern "C" {

PVDialogHandle UID_CreateFromStream(const PVChar16* configurationXml, const PVChar16* dialogName) {
  return Guarded("UID_CreateFromStream", PVDialogHandle{0},
                 [&] { return CreateFromText(Utf16Text(configurationXml), dialogName); });
}

PVDialogHandle UID_CreateFromFile(const PVChar16* fileName, const PVChar16* dialogName) {
  return Guarded("UID_CreateFromFile", PVDialogHandle{0}, [&]() -> PVDialogHandle {
    const std::string path = Utf16Text(fileName);
    Log("UID_CreateFromFile: reading file " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Log("UID_CreateFromFile: exception. Cannot open file \"" + path + "\".");
      return 0;
    }
    // The file's bytes are 8-bit text in the Windows code page.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CreateFromText(Ansi(bytes), dialogName);
  });
}

void UID_Release(PVDialogHandle dialog) {
  Guarded("UID_Release", [&] { (void)IsLiveHandle(dialog); });
}

PVBool UID_SetName(PVDialogHandle dialog, const PVChar16* name) {
  return Guarded("UID_SetName", PVBool{0}, [&] {
    (void)name;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_GetStateIdByName(PVDialogHandle dialog, const PVChar16* stateName, int32_t* stateId) {
  return Guarded("UID_GetStateIdByName", PVBool{0}, [&] {
    (void)stateName;
    (void)stateId;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_GetStateIdByType(PVDialogHandle dialog, int32_t stateType, int32_t* stateId) {
  return Guarded("UID_GetStateIdByType", PVBool{0}, [&] {
    (void)stateType;
    (void)stateId;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_SetState(PVDialogHandle dialog, int32_t stateId) {
  return Guarded("UID_SetState", PVBool{0}, [&] {
    (void)stateId;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_DialogGetVariableId(PVDialogHandle dialog, const PVChar16* variableName,
                               int32_t* variableId) {
  return Guarded("UID_DialogGetVariableId", PVBool{0}, [&] {
    (void)variableName;
    (void)variableId;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_StateGetVariableId(PVDialogHandle dialog, int32_t stateId, const PVChar16* variableName,
                              int32_t* variableId) {
  return Guarded("UID_StateGetVariableId", PVBool{0}, [&] {
    (void)stateId;
    (void)variableName;
    (void)variableId;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_VariableGetValue(PVDialogHandle dialog, int32_t variableId, const PVChar16** value) {
  return Guarded("UID_VariableGetValue", PVBool{0}, [&] {
    (void)variableId;
    (void)value;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_VariableSetValue(PVDialogHandle dialog, int32_t variableId, const PVChar16* value) {
  return Guarded("UID_VariableSetValue", PVBool{0}, [&] {
    (void)variableId;
    (void)value;
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

PVBool UID_Run(PVDialogHandle dialog, PVCheckTerminateHandler handler, intptr_t lParam) {
  return Guarded("UID_Run", PVBool{0}, [&] {
    (void)lParam;
    // A null handler cannot be asked; the runner needs one.
    if (!handler) return PVBool{0};
    return PVBool(IsLiveHandle(dialog) && false);
  });
}

}  // extern "C"
