// Dialog scripts on the colour pads, run through the document viewer.
#include "api/ExportSupport.h"
#include "devices/hid/HidInputVGTinzelMBase.h"
#include "driver/DocViewer.h"

namespace {

using pvpad::THidInputVGTinzelMBase;

// The shared form: under DeviceLock, the viewer's answer, or False without one.
template <class Call>
PVBool OnViewer(Call&& call) {
  // The host gets 1 or 0. When WithDocViewer finds no viewer, the result is 0.
  return PVBool(pvpad::WithDocViewer([&](THidInputVGTinzelMBase& pad) { return bool(call(pad)); }) ? 1 : 0);
}

// The exports that open the viewer first.
template <class Call>
PVBool OnOpenedViewer(Call&& call) {
  // When the viewer cannot be opened, the pad call is never made.
  if (!pvpad::OpenDocViewer()) return PVBool{0};
  return OnViewer(call);
}

}  // namespace

extern "C" {

PVBool DialogLoadScript(int32_t baseMetaId, PVBool fromBuffer, const char* fileName) {
  return Guarded("DialogLoadScript", PVBool{0}, [&] {
    InitializeDLL();
    // A null file name becomes an empty string.
    const std::string name = fileName ? fileName : "";
    return OnOpenedViewer(
        [&](THidInputVGTinzelMBase& pad) { return pad.DialogLoadScript(baseMetaId, fromBuffer != 0, name); });
  });
}

PVBool DialogExecuteScript(void) {
  return Guarded("DialogExecuteScript", PVBool{0}, [&] {
    InitializeDLL();
    return OnOpenedViewer([](THidInputVGTinzelMBase& pad) { return pad.DialogExecuteScript(); });
  });
}

PVBool DialogGetLastEvent(int32_t* lastEvent) {
  return Guarded("DialogGetLastEvent", PVBool{0}, [&] {
    InitializeDLL();
    int32_t event = 0;
    // event starts at 0 so that the output is written only from a pad answer.
    const PVBool result = OnViewer([&](THidInputVGTinzelMBase& pad) { return pad.DialogGetLastEvent(event); });
    // The host's variable changes only on success and when the pointer is non-null.
    if (result && lastEvent) *lastEvent = event;
    return result;
  });
}

PVBool DialogReadData(int32_t metaId, int32_t variableId, int32_t* data) {
  return Guarded("DialogReadData", PVBool{0}, [&] {
    InitializeDLL();
    int32_t value = 0;
    const PVBool result =
        OnViewer([&](THidInputVGTinzelMBase& pad) { return pad.DialogReadData(metaId, variableId, value); });
    // As in DialogGetLastEvent, *data is left untouched on failure or when the pointer is null.
    if (result && data) *data = value;
    return result;
  });
}

PVBool DialogWriteData(int32_t metaId, int32_t variableId, int32_t data) {
  return Guarded("DialogWriteData", PVBool{0}, [&] {
    InitializeDLL();
    return OnViewer([&](THidInputVGTinzelMBase& pad) { return pad.DialogWriteData(metaId, variableId, data); });
  });
}

PVBool DialogSetButtonGrayed(int32_t metaId) {
  return Guarded("DialogSetButtonGrayed", PVBool{0}, [&] {
    InitializeDLL();
    return OnViewer([&](THidInputVGTinzelMBase& pad) { return pad.DialogSetButtonGrayed(metaId); });
  });
}

PVBool DialogSetGuiElement(int32_t metaId) {
  return Guarded("DialogSetGuiElement", PVBool{0}, [&] {
    InitializeDLL();
    return OnViewer([&](THidInputVGTinzelMBase& pad) { return pad.DialogSetGuiElement(metaId); });
  });
}

PVBool DialogClear(void) {
  return Guarded("DialogClear", PVBool{0}, [&] {
    InitializeDLL();
    // The close below runs whatever the pad answered.
    const PVBool result = OnViewer([](THidInputVGTinzelMBase& pad) { return pad.DialogClear(); });
    // Closed whatever the pad answered, without stand-by.
    pvpad::CloseDocViewer(false);
    return result;
  });
}

}  // extern "C"
