// The entry points: each runs inside a barrier that turns any failure into
// the call's failure value, so nothing is thrown across the interface.
#include <algorithm>
#include <cstring>

#include "Layer.h"
#include "WintabApi.h"

using pvwintab::Layer;

namespace {

// Runs body; a std::exception has its text stored as the layer's last error, and Fail is guarded
// so that storing it cannot throw either. Any other exception is dropped without a record, and in
// both cases the call returns failure.
template <class R, class F>
R Barrier(R failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      Layer().Fail(e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return failure;
}

// Returns the failure value and records no error, so LastError still shows the last real failure.
template <class R>
R Unsupported(R failure) noexcept {
  return failure;
}

// Maps a bool to the interface's 1 or 0.
WT_BOOL Bool(bool b) { return b ? 1 : 0; }

}  // namespace

// --- implemented

WT_UINT WTInfoA(WT_UINT category, WT_UINT index, void* output) {
  // The layer returns the byte count, or 0 for no tablet or an unknown category.
  return Barrier<WT_UINT>(0, [&] { return Layer().Info(category, index, output); });
}

WT_HCTX WTOpenA(const WTSINK* window, WT_LOGCONTEXTA* context, WT_BOOL enable) {
  // Any nonzero enable counts as true; a rejected context or sink gives handle 0.
  return Barrier<WT_HCTX>(0, [&] { return Layer().Open(window, context, enable != 0); });
}

WT_BOOL WTGetA(WT_HCTX context, WT_LOGCONTEXTA* out) {
  return Barrier<WT_BOOL>(0, [&] {
    auto c = Layer().Find(context);
    // An unknown handle or a null out fails before anything is copied.
    if (!c || !out) return WT_BOOL{0};
    // Copies the context as it was stored when the context was opened.
    std::memcpy(out, &c->Context, sizeof c->Context);
    return WT_BOOL{1};
  });
}

WT_BOOL WTClose(WT_HCTX context) {
  return Barrier<WT_BOOL>(0, [&] { return Bool(Layer().Close(context)); });
}

int32_t WTPacketsGet(WT_HCTX context, int32_t maxPackets, void* packets) {
  return Barrier<int32_t>(0, [&] {
    auto c = Layer().Find(context);
    // An unknown handle reads as zero packets.
    return c ? c->PacketsGet(maxPackets, packets) : 0;
  });
}

WT_BOOL WTPacket(WT_HCTX context, WT_UINT serial, void* packet) {
  return Barrier<WT_BOOL>(0, [&] {
    auto c = Layer().Find(context);
    // False for an unknown handle or a serial that is not queued.
    return Bool(c && c->Packet(serial, packet));
  });
}

WT_BOOL WTEnable(WT_HCTX context, WT_BOOL enable) {
  // Enable returns false only when the handle is unknown.
  return Barrier<WT_BOOL>(0, [&] { return Bool(Layer().Enable(context, enable != 0)); });
}

int32_t WTQueueSizeGet(WT_HCTX context) {
  return Barrier<int32_t>(0, [&] {
    auto c = Layer().Find(context);
    // Reports the queue's capacity, not how many packets it holds.
    return c ? c->QueueSize() : 0;
  });
}

WT_BOOL WTQueueSizeSet(WT_HCTX context, int32_t packets) {
  return Barrier<WT_BOOL>(0, [&] {
    auto c = Layer().Find(context);
    // Out-of-range sizes fail; a successful resize empties the queue.
    return Bool(c && c->SetQueueSize(packets));
  });
}

// --- unsupported: each answers its failure value (docs/wintab.md)

WT_BOOL WTSetA(WT_HCTX, WT_LOGCONTEXTA*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTOverlap(WT_HCTX, WT_BOOL) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTConfig(WT_HCTX, const WTSINK*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTExtGet(WT_HCTX, WT_UINT, void*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTExtSet(WT_HCTX, WT_UINT, void*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTSave(WT_HCTX, void*) { return Unsupported<WT_BOOL>(0); }
WT_HCTX WTRestore(const WTSINK*, void*, WT_BOOL) { return Unsupported<WT_HCTX>(0); }
int32_t WTPacketsPeek(WT_HCTX, int32_t, void*) { return Unsupported<int32_t>(0); }
int32_t WTDataGet(WT_HCTX, WT_UINT, WT_UINT, int32_t, void*, int32_t* count) {
  // The count is zeroed so a caller that reads it sees no data.
  if (count) *count = 0;
  return Unsupported<int32_t>(0);
}
int32_t WTDataPeek(WT_HCTX, WT_UINT, WT_UINT, int32_t, void*, int32_t* count) {
  if (count) *count = 0;
  return Unsupported<int32_t>(0);
}
WT_BOOL WTQueuePacketsEx(WT_HCTX, WT_UINT*, WT_UINT*) { return Unsupported<WT_BOOL>(0); }
WT_HMGR WTMgrOpen(const WTSINK*, WT_UINT) { return Unsupported<WT_HMGR>(0); }
WT_BOOL WTMgrClose(WT_HMGR) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTMgrContextEnum(WT_HMGR, void*, WT_LPARAM) { return Unsupported<WT_BOOL>(0); }
intptr_t WTMgrContextOwner(WT_HMGR, WT_HCTX) { return Unsupported<intptr_t>(0); }
WT_HCTX WTMgrDefContext(WT_HMGR, WT_BOOL) { return Unsupported<WT_HCTX>(0); }
WT_UINT WTMgrDeviceConfig(WT_HMGR, WT_UINT, const WTSINK*) { return Unsupported<WT_UINT>(0); }
WT_BOOL WTMgrConfigReplaceExA(WT_HMGR, WT_BOOL, const char*, const char*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTMgrConfigReplaceExW(WT_HMGR, WT_BOOL, const char16_t*, const char*) { return Unsupported<WT_BOOL>(0); }
intptr_t WTMgrPacketHookExA(WT_HMGR, int32_t, const char*, const char*) { return Unsupported<intptr_t>(0); }
intptr_t WTMgrPacketHookExW(WT_HMGR, int32_t, const char16_t*, const char*) { return Unsupported<intptr_t>(0); }
WT_BOOL WTMgrPacketUnhook(intptr_t) { return Unsupported<WT_BOOL>(0); }
intptr_t WTMgrPacketHookNext(intptr_t, int32_t, WT_WPARAM, WT_LPARAM) { return Unsupported<intptr_t>(0); }
WT_BOOL WTMgrExt(WT_HMGR, WT_UINT, void*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTMgrCsrEnable(WT_HMGR, WT_UINT, WT_BOOL) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTMgrCsrButtonMap(WT_HMGR, WT_UINT, uint8_t*, uint8_t*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTMgrCsrPressureBtnMarksEx(WT_HMGR, WT_UINT, WT_UINT*, WT_UINT*) { return Unsupported<WT_BOOL>(0); }
WT_BOOL WTMgrCsrPressureResponse(WT_HMGR, WT_UINT, WT_UINT*, WT_UINT*) { return Unsupported<WT_BOOL>(0); }
#ifndef PVWINTAB_WITHOUT_CSREXT
WT_BOOL WTMgrCsrExt(WT_HMGR, WT_UINT, WT_UINT, void*) { return Unsupported<WT_BOOL>(0); }
#endif

// --- control entries of the virtual tablet

int32_t PvWintabVirtualLoad(const char* path) {
  // Each control entry returns 1 on success and 0 on failure, with the reason available from
  // PvWintabVirtualLastError.
  return Barrier<int32_t>(0, [&] { return Layer().VirtualLoad(path) ? 1 : 0; });
}

int32_t PvWintabVirtualPlay(const char* scriptText) {
  return Barrier<int32_t>(0, [&] { return Layer().VirtualPlay(scriptText) ? 1 : 0; });
}

int32_t PvWintabVirtualSet(const char* key, const char* value) {
  return Barrier<int32_t>(0, [&] { return Layer().VirtualSet(key, value) ? 1 : 0; });
}

int32_t PvWintabVirtualWait(uint32_t timeoutMs) {
  return Barrier<int32_t>(0, [&] { return Layer().VirtualWait(timeoutMs) ? 1 : 0; });
}

int32_t PvWintabVirtualCounters(PvWintabCounters* out) {
  return Barrier<int32_t>(0, [&] {
    // The caller must at least provide the size field; Counters then copies no more than out->size
    // bytes.
    if (!out || out->size < sizeof(uint32_t)) return 0;
    Layer().Counters(*out);
    return 1;
  });
}

int32_t PvWintabVirtualLastError(char* text, uint32_t capacity) {
  return Barrier<int32_t>(0, [&] {
    const std::string error = Layer().LastError();
    if (text && capacity > 0) {
      // Copies at most capacity - 1 bytes plus a terminator, yet returns the full length. For
      // example, a 20-byte error with capacity 8 copies 7 bytes and returns 20, so a caller can
      // compare the two to detect truncation. A null text or zero capacity only returns the
      // length.
      const std::size_t n = std::min<std::size_t>(error.size(), capacity - 1);
      std::memcpy(text, error.data(), n);
      text[n] = 0;
    }
    return static_cast<int32_t>(error.size());
  });
}
