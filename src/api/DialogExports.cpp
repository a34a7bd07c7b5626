// Dialog scripts on the colour pads, run through the document viewer.
#include "api/ExportSupport.h"



namespace {

// Opening the document viewer needs a colour pad of the Tinzel family; none
// is configured yet, so it does not open.
bool OpenDocViewer() { return false; }

// The shared form of the exports that need an open viewer: under DeviceLock,
// the viewer's answer, or False without one.
template <class Call>
PVBool WithViewer(Call&& call) {
  auto& g = Globals();
  std::scoped_lock hold(Required(g.DeviceLock, "DeviceLock"));
  if (!g.globDocViewer) return PVBool{0};
  return PVBool(call(*g.globDocViewer));
}

// The viewer's dialog-script commands come with the colour pads.
constexpr auto kNotYet = [](auto&) { return false; };

}  // namespace

extern "C" {

PVBool DialogLoadScript(int32_t baseMetaId, PVBool fromBuffer, const char* fileName) {
  return Guarded("DialogLoadScript", PVBool{0}, [&] {
    InitializeDLL();
    (void)baseMetaId;
    (void)fromBuffer;
    (void)fileName;
    if (!OpenDocViewer()) return PVBool{0};
    return WithViewer(kNotYet);
  });
}

PVBool DialogExecuteScript(void) {
  return Guarded("DialogExecuteScript", PVBool{0}, [&] {
    InitializeDLL();
    if (!OpenDocViewer()) return PVBool{0};
    return WithViewer(kNotYet);
  });
}

PVBool DialogGetLastEvent(int32_t* lastEvent) {
  return Guarded("DialogGetLastEvent", PVBool{0}, [&] {
    InitializeDLL();
    (void)lastEvent;
    return WithViewer(kNotYet);
  });
}

PVBool DialogReadData(int32_t metaId, int32_t variableId, int32_t* data) {
  return Guarded("DialogReadData", PVBool{0}, [&] {
    InitializeDLL();
    (void)metaId;
    (void)variableId;
    (void)data;
    return WithViewer(kNotYet);
  });
}

PVBool DialogWriteData(int32_t metaId, int32_t variableId, int32_t data) {
  return Guarded("DialogWriteData", PVBool{0}, [&] {
    InitializeDLL();
    (void)metaId;
    (void)variableId;
    (void)data;
    return WithViewer(kNotYet);
  });
}

PVBool DialogSetButtonGrayed(int32_t metaId) {
  return Guarded("DialogSetButtonGrayed", PVBool{0}, [&] {
    InitializeDLL();
    (void)metaId;
    return WithViewer(kNotYet);
  });
}

PVBool DialogSetGuiElement(int32_t metaId) {
  return Guarded("DialogSetGuiElement", PVBool{0}, [&] {
    InitializeDLL();
    (void)metaId;
    return WithViewer(kNotYet);
  });
}

PVBool DialogClear(void) {
  return Guarded("DialogClear", PVBool{0}, [&] {
    InitializeDLL();
    const PVBool result = WithViewer(kNotYet);
    // TODO(displays): close the document viewer (without standby); today there is none to close.
    return result;
  });
}

}  // extern "C"
