// Handing the captured signature to the host: frames, records, live ink,
// images. The biometric text record (GetBioDataString) lives with the record.
#include <cstring>

#include "frame/exports/ExportState.h"
#include "frame/exports/ExportSupport.h"

using pvpad::Exports;

namespace {

// The identity and time stamp of the record; zero until the record holds them.
void CopyIdentity(DriverGlobals&, PIDType* pid, GMTStampType* stamp) {
  if (pid) *pid = PIDType{};
  if (stamp) *stamp = GMTStampType{};
}

// Item addresses are plain arithmetic on the host's block, as the API says:
// the index is the caller's to keep in range.
template <class Item>
Item* ItemAddress(Item* block, int32_t index) {
  if (!block) return nullptr;
  return reinterpret_cast<Item*>(reinterpret_cast<uintptr_t>(block) +
                                 uintptr_t(intptr_t(index) * intptr_t(sizeof(Item))));
}

const void* ReadHighResBitmapBody(int32_t imageType, int32_t* dataLength) {
  const int32_t incoming = dataLength ? *dataLength : 0;
  Log("ReadHighResBitmap(" + std::to_string(imageType) + ", " + std::to_string(incoming) +
      ") called.");
  ProfilerScope profile("ReadHighResBitmap");
  if (dataLength) *dataLength = 0;
  auto& g = Globals();
  const uint8_t mode = g.globSE.Mode;
  if (imageType == -1) {
    if (mode != 0) {
      Log("ReadHighResBitmap: typeOfPic = -1 when globSE.Mode is setImage.");
      return nullptr;
    }
    Log("ReadHighResBitmap: returning low-level bitmap.");
    // The pad bitmap of the smoothed signature comes with the smoothing.
    return nullptr;
  }
  if (mode == 0 && !g.EmulateSecurity) Log("ReadHighResBitmap: globSignatureSmoothData is nil.");
  // Drawing, the emulation's bitmap and the host's image come with the
  // smoothing and the emulation; until then there is no bitmap.
  return nullptr;
}

}  // namespace

extern "C" {

PVBool framesAvailable(void) {
  return Guarded("framesAvailable", PVBool{0}, [&] {
    InitializeDLL();
    // The read cursor over the tracer's and the record's frames comes with the record.
    return PVBool{0};
  });
}

void getFrame(TDataFrame* frame) {
  Guarded("getFrame", [&] {
    InitializeDLL();
    (void)frame;  // no frame available: the caller's frame stays unchanged
  });
}

void getBioData(PIDType* pid, GMTStampType* stamp, int32_t* count, TDataFrame* frames,
                int32_t capacity) {
  Guarded("getBioData", [&] {
    InitializeDLL();
    auto& g = Globals();
    g.SerialInputEnabled = false;
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
    CopyIdentity(g, pid, stamp);
    if (count) *count = 0;
    (void)frames;
    (void)capacity;
  });
}

void getBioDataArray(PIDType* pid, GMTStampType* stamp, int32_t* count, TDataFrame** block) {
  Guarded("getBioDataArray", [&] {
    if (block) *block = nullptr;
    if (count) *count = 0;
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
    CopyIdentity(g, pid, stamp);
  });
}

TDataFrame* getBioDataArrayItem(TDataFrame* block, int32_t index) {
  return Guarded("getBioDataArrayItem", static_cast<TDataFrame*>(nullptr), [&] {
    InitializeDLL();
    return ItemAddress(block, index);
  });
}

void freeBioDataArray(TDataFrame** block) {
  Guarded("freeBioDataArray", [&] {
    InitializeDLL();
    (void)block;  // no block has been handed out; other addresses are ignored
  });
}

void getBioDataArrayEx(PIDType* pid, GMTStampType* stamp, int32_t* count, TDataFrameEx** block) {
  Guarded("getBioDataArrayEx", [&] {
    if (block) *block = nullptr;
    if (count) *count = 0;
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(Required(g.BioDataLock, "BioDataLock"));
    CopyIdentity(g, pid, stamp);
  });
}

TDataFrameEx* getBioDataArrayItemEx(TDataFrameEx* block, int32_t index) {
  return Guarded("getBioDataArrayItemEx", static_cast<TDataFrameEx*>(nullptr), [&] {
    InitializeDLL();
    return ItemAddress(block, index);
  });
}

void freeBioDataArrayEx(TDataFrameEx** block) {
  Guarded("freeBioDataArrayEx", [&] {
    InitializeDLL();
    (void)block;
  });
}

void registerCanvas(const PVCanvas* canvas, int32_t xoffs, int32_t yoffs, int32_t width,
                    int32_t height) {
  Guarded("registerCanvas", [&] {
    InitializeDLL();
    auto& g = Globals();
    {
      std::scoped_lock hold(Required(g.CanvasLock, "CanvasLock"));
      g.globCanvas.reset();
    }
    if (LogEnabled()) {
      Log("RegisterCanvas: Canvas = " + PointerText(canvas));
      Log("RegisterCanvas: xoffs = " + std::to_string(xoffs));
      Log("RegisterCanvas: yoffs = " + std::to_string(yoffs));
      Log("RegisterCanvas: width = " + std::to_string(width));
      Log("RegisterCanvas: height = " + std::to_string(height));
    }
    // A descriptor shorter than ours is from no host we know: refuse it
    // rather than read past its end.
    if (!canvas || canvas->size < sizeof(PVCanvas)) return;
    auto copy = std::make_shared<PVCanvas>();
    std::memcpy(copy.get(), canvas, sizeof(PVCanvas));
    copy->size = sizeof(PVCanvas);
    // The output rectangle of the record and the canvas-update thread come
    // with the record and the serial wrapper.
    g.NewInkStroke = true;
    std::scoped_lock hold(Required(g.CanvasLock, "CanvasLock"));
    g.globCanvas = std::move(copy);
  });
}

void unRegisterCanvas(void) {
  Guarded("unRegisterCanvas", [&] {
    InitializeDLL();
    auto& g = Globals();
    std::scoped_lock hold(Required(g.CanvasLock, "CanvasLock"));
    g.globCanvas.reset();
  });
}

const void* ReadPreviewImage(int32_t imageType, int32_t width, int32_t height,
                             int32_t* dataLength) {
  return Guarded("ReadPreviewImage", static_cast<const void*>(nullptr), [&]() -> const void* {
    if (dataLength) *dataLength = 0;
    InitializeDLL();
    (void)imageType;
    (void)width;
    (void)height;
    // Without a smoothed signature there is no preview.
    return nullptr;
  });
}

const void* ReadHighResBitmap(int32_t imageType, int32_t* dataLength) {
  return Guarded("ReadHighResBitmap", static_cast<const void*>(nullptr), [&] {
    InitializeDLL();
    return ReadHighResBitmapBody(imageType, dataLength);
  });
}

const char* ReadHighResBitmapBase64(int32_t imageType) {
  return Guarded("ReadHighResBitmapBase64", "", [&]() -> const char* {
    InitializeDLL();
    int32_t length = 0;
    const void* data = ReadHighResBitmapBody(imageType, &length);
    if (!data || length <= 0) return "";
    // The Base64 text comes with the hex and Base64 helpers.
    return "";
  });
}

PVBool StartSignWithImage(const PVBitmap* image) {
  return Guarded("StartSignWithImage", PVBool{0}, [&] {
    InitializeDLL();
    (void)image;
    // The image capture needs the host-side emulation (its new AES key).
    return PVBool{0};
  });
}

}  // extern "C"
