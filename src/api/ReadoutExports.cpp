// Handing the captured signature to the host: frames, records, live ink,
// images. The biometric text record (GetBioDataString) lives with the record.
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "capture/CaptureShared.h"
#include "driver/CaptureControl.h"
#include "driver/ReadOut.h"
#include "driver/UnhandledMessage.h"
#include "model/ParamStrParser.h"
#include "record/BioData.h"
#include "record/BioDataExport.h"
#include "record/BitmapTracer.h"
#include "record/HostFrames.h"
#include "security/crypto/Base64.h"
#include "security/encryptors/Emulation.h"

#include "api/ExportState.h"
#include "api/ExportSupport.h"

using pvpad::Exports;
using pvpad::TParamStrParser;
using pvpad::ToDataFrame;

namespace {

pvpad::TBioData& Record(DriverGlobals& g) {
  if (!g.globBioData) throw std::logic_error("the biometric record does not exist");
  return *g.globBioData;
}

// Identity and time stamp of the record; the caller holds BioDataLock.
void CopyIdentity(DriverGlobals& g, PIDType* pid, GMTStampType* stamp) {
  auto& record = Record(g);
  if (pid) *pid = pvpad::ToPIDType(record.PID);
  if (stamp) *stamp = record.GMTStamp;
}

int32_t FrameCount(const pvpad::TBioData& record, size_t itemSize) {
  if (record.InputFrames.size() > size_t(INT32_MAX) / itemSize)
    throw std::length_error("too many frames for one block");
  return int32_t(record.InputFrames.size());
}

// The read-out functions whose errors the user is told about: the message
// box, then the log and the failure value through the guard.
template <class Body>
void WithMessageBox(const char* routine, Body&& body) {
  pvpad::WithUnhandledMessage(routine, std::forward<Body>(body));
}

// Item addresses are plain arithmetic on the host's block, as the API says:
// the index is the caller's to keep in range.
template <class Item>
Item* ItemAddress(Item* block, int32_t index) {
  if (!block) return nullptr;
  return reinterpret_cast<Item*>(reinterpret_cast<uintptr_t>(block) +
                                 uintptr_t(intptr_t(index) * intptr_t(sizeof(Item))));
}

// Frees a library-owned result buffer before its function makes the next result.
void FreeBuffer(std::string pvpad::ExportState::*buffer) {
  auto& state = Exports();
  std::string old;
  std::scoped_lock hold(state.BufferLock);
  old.swap(state.*buffer);
}

// Hands out a new result (or none) in a library-owned buffer, with its length.
const void* HandOut(std::string pvpad::ExportState::*buffer, std::optional<std::string> data,
                    int32_t* dataLength) {
  if (!data || data->empty() || data->size() > size_t(INT32_MAX)) return nullptr;
  auto& state = Exports();
  std::scoped_lock hold(state.BufferLock);
  std::string& kept = state.*buffer;
  kept = std::move(*data);
  if (dataLength) *dataLength = int32_t(kept.size());
  return kept.data();
}

const void* ReadHighResBitmapBody(int32_t imageType, int32_t* dataLength) {
  const int32_t incoming = dataLength ? *dataLength : 0;
  Log("ReadHighResBitmap(" + std::to_string(imageType) + ", " + std::to_string(incoming) +
      ") called.");
  ProfilerScope profile("ReadHighResBitmap");
  if (dataLength) *dataLength = 0;
  FreeBuffer(&pvpad::ExportState::HighResImage);
  return HandOut(&pvpad::ExportState::HighResImage, pvpad::ReadHighResImage(Globals(), imageType), dataLength);
}

}  // namespace

extern "C" {

PVBool framesAvailable(void) {
  return Guarded("framesAvailable", PVBool{0}, [&] {
    InitializeDLL();
    auto& g = Globals();
    // The bitmap tracer's frames come first whenever it holds any.
    if (g.globBitmapTracer && g.globBitmapTracer->FrameCount() > 0)
      return PVBool(g.globBitmapTracer->FramesAvailable());
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    const int32_t index = g.FrameReadIndex;
    return PVBool(index >= 0 && size_t(index) < Record(g).InputFrames.size());
  });
}

void getFrame(TDataFrame* frame) {
  Guarded("getFrame", [&] {
    InitializeDLL();
    auto& g = Globals();
    if (g.globBitmapTracer && g.globBitmapTracer->FrameCount() > 0) {
      if (auto next = g.globBitmapTracer->NextFrame(); next && frame) *frame = ToDataFrame(*next);
      return;
    }
    std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
    const auto& frames = Record(g).InputFrames;
    const int32_t index = g.FrameReadIndex;
    if (index < 0 || size_t(index) >= frames.size()) {
      // None left: the frame stays unchanged. No exception reaches the host,
      // so the reason is logged, once until a frame is read again.
      if (!Exports().FrameIndexOutOfRangeLogged.exchange(true)) Log("PVPad.dll: FrameIndex out of range");
      return;
    }
    if (!frame) return;  // nowhere to copy: the frame stays unread
    *frame = ToDataFrame(frames[size_t(index)]);
    g.FrameReadIndex = index + 1;
    Exports().FrameIndexOutOfRangeLogged = false;
  });
}

void getBioData(PIDType* pid, GMTStampType* stamp, int32_t* count, TDataFrame* frames,
                int32_t capacity) {
  Guarded("getBioData", [&] {
    if (count) *count = 0;
    InitializeDLL();
    WithMessageBox("GetBioData", [&] {
      auto& g = Globals();
      g.SerialInputEnabled = false;
      std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
      CopyIdentity(g, pid, stamp);
      const auto& input = Record(g).InputFrames;
      const int32_t n = FrameCount(Record(g), sizeof(TDataFrame));
      if (count) *count = n;
      if (!frames) return;
      const int32_t copied = std::min(n, std::max(capacity, int32_t{0}));
      for (int32_t i = 0; i < copied; ++i) frames[i] = ToDataFrame(input[size_t(i)]);
    });
  });
}

void getBioDataArray(PIDType* pid, GMTStampType* stamp, int32_t* count, TDataFrame** block) {
  Guarded("getBioDataArray", [&] {
    if (block) *block = nullptr;
    if (count) *count = 0;
    InitializeDLL();
    WithMessageBox("GetBioDataArray", [&] {
      auto& g = Globals();
      if (!g.globBioDataExport) throw std::logic_error("the frame block manager does not exist");
      std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
      CopyIdentity(g, pid, stamp);
      // The bitmap tracer's frames take the place of the record's whenever it holds any.
      std::vector<TDataFrameEx> traced;
      if (g.globBitmapTracer && g.globBitmapTracer->FrameCount() > 0) traced = g.globBitmapTracer->Frames();
      const auto& input = traced.empty() ? Record(g).InputFrames : traced;
      if (input.size() > size_t(INT32_MAX) / sizeof(TDataFrame)) throw std::length_error("too many frames for one block");
      const auto n = int32_t(input.size());
      auto* frames = static_cast<TDataFrame*>(g.globBioDataExport->AllocateMemory(n * int32_t(sizeof(TDataFrame))));
      if (n > 0 && !frames) throw std::bad_alloc();
      for (int32_t i = 0; i < n; ++i) frames[i] = ToDataFrame(input[size_t(i)]);
      if (count) *count = n;
      if (block) *block = frames;
    });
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
    auto& g = Globals();
    if (block && g.globBioDataExport) g.globBioDataExport->FreeMemory(*block);
  });
}

void getBioDataArrayEx(PIDType* pid, GMTStampType* stamp, int32_t* count, TDataFrameEx** out) {
  Guarded("getBioDataArrayEx", [&] {
    if (out) *out = nullptr;
    if (count) *count = 0;
    InitializeDLL();
    WithMessageBox("GetBioDataArrayEx", [&] {
      auto& g = Globals();
      if (!g.globBioDataExport) throw std::logic_error("the frame block manager does not exist");
      // The flush ends the filter's input: during a capture it would drop the
      // running line's end and the frames that follow it, so it waits for the stop.
      if (!pvpad::CaptureRunning()) pvpad::FlushFrameFilter();
      // Under emulation the host gets the frames encrypted, as an encrypted
      // pad hands them out; the record itself stays plain for every other reader.
      const bool emulated = pvpad::SecurityEmulated(g) && g.globEmulation;
      if (emulated) pvpad::RefreshEmulatedHighResBitmap(g);
      pvpad::TFramesEx frames;
      {
        std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
        CopyIdentity(g, pid, stamp);
        (void)FrameCount(Record(g), sizeof(TDataFrameEx));
        frames = Record(g).InputFrames;
      }
      if (emulated && !g.globEmulation->EncryptBioData(frames))
        Log("getBioDataArrayEx: the emulation could not encrypt the frames; none are handed out.");
      if (frames.size() > size_t(INT32_MAX) / sizeof(TDataFrameEx))
        throw std::length_error("too many frames for one block");
      const int32_t n = int32_t(frames.size());
      auto* block =
          static_cast<TDataFrameEx*>(g.globBioDataExport->AllocateMemory(n * int32_t(sizeof(TDataFrameEx))));
      if (n > 0 && !block) throw std::bad_alloc();
      std::copy(frames.begin(), frames.end(), block);
      if (count) *count = n;
      if (out) *out = block;
    });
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
    auto& g = Globals();
    if (block && g.globBioDataExport) g.globBioDataExport->FreeMemory(*block);
  });
}

void registerCanvas(const PVCanvas* canvas, int32_t xoffs, int32_t yoffs, int32_t width,
                    int32_t height) {
  Guarded("registerCanvas", [&] {
    InitializeDLL();
    auto& g = Globals();
    {
      std::scoped_lock hold(RequiredLock(g.CanvasLock, "CanvasLock"));
      const bool registered = g.globCanvas != nullptr;
      g.globCanvas.reset();
      if (registered && g.globCapture) g.globCapture->UnRegisterCanvas();
    }
    {
      std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
      g.CanvasOutputRect.reset();
    }
    if (g.globCapture) g.globCapture->WaitForCanvasCall();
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
    if (g.globBioData && g.globPSP) {
      std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
      g.globBioData->OutputRect = {xoffs, yoffs, int32_t(int64_t(xoffs) + width - 1),
                                   int32_t(int64_t(yoffs) + height - 1)};
      g.CanvasOutputRect = g.globBioData->OutputRect;
      // Setting the input device again recomputes the transformation to the new rectangle.
      const auto [kind, version] =
          WithPSP(g, [](const TParamStrParser& psp) { return std::pair(psp.Params.Kind, psp.Params.DeviceVersion); });
      g.globBioData->SetInputDevice(kind, version);
    }
    g.NewInkStroke = true;
    // The wrapper's canvas-update thread calls the host's change handler.
    std::scoped_lock hold(RequiredLock(g.CanvasLock, "CanvasLock"));
    g.globCanvas = copy;
    if (g.globCapture) g.globCapture->RegisterCanvas(copy->changed, copy->user);
  });
}

void unRegisterCanvas(void) {
  Guarded("unRegisterCanvas", [&] {
    InitializeDLL();
    auto& g = Globals();
    // The drawing holds CanvasLock; the change handler runs with no lock and
    // is waited for after it: once this returns, neither touches the host's
    // canvas again (from inside the handler there is no wait).
    {
      std::scoped_lock hold(RequiredLock(g.CanvasLock, "CanvasLock"));
      g.globCanvas.reset();
      if (g.globCapture) g.globCapture->UnRegisterCanvas();
    }
    {
      std::scoped_lock hold(RequiredLock(g.BioDataLock, "BioDataLock"));
      g.CanvasOutputRect.reset();
    }
    if (g.globCapture) g.globCapture->WaitForCanvasCall();
  });
}

const void* ReadPreviewImage(int32_t imageType, int32_t width, int32_t height,
                             int32_t* dataLength) {
  return Guarded("ReadPreviewImage", static_cast<const void*>(nullptr), [&]() -> const void* {
    if (dataLength) *dataLength = 0;
    InitializeDLL();
    FreeBuffer(&pvpad::ExportState::PreviewImage);
    return HandOut(&pvpad::ExportState::PreviewImage,
                   pvpad::ReadPreviewImageData(Globals(), imageType, width, height), dataLength);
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
    FreeBuffer(&pvpad::ExportState::HighResBase64);
    int32_t length = 0;
    const void* data = ReadHighResBitmapBody(imageType, &length);
    if (!data || length <= 0) return "";
    std::string text = pvpad::crypto::EncodeBase64String(std::string(static_cast<const char*>(data), size_t(length)));
    if (text.empty()) return "";
    auto& state = Exports();
    std::scoped_lock hold(state.BufferLock);
    state.HighResBase64 = std::move(text);
    return state.HighResBase64.c_str();
  });
}

PVBool StartSignWithImage(const PVBitmap* image) {
  return Guarded("StartSignWithImage", PVBool{0}, [&] {
    InitializeDLL();
    return PVBool(pvpad::StartSignWithImage(Globals(), image) ? 1 : 0);
  });
}

}  // extern "C"
