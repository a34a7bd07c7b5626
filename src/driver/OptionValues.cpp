/*
 * Reads and sets the driver option values held by objects made at start-up: the device-kind
 * filter, the allowed key hashes, the configured pad's dimensions, the data-ready flag and the
 * frame counts. Each reader reaches its object through Made, so calling before start-up throws
 * logic_error rather than using a null object.
 */
#include "driver/OptionValues.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/ThreadSafe.h"
#include "model/DeviceKind.h"
#include "model/DeviceKindFilter.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "record/BioData.h"
#include "record/BitmapTracer.h"

namespace pvpad {

namespace {

// The highest kind index accepted; larger values are ignored by SetAllowedKindOption.
constexpr int kLastKind = kDeviceKindCount - 1;

template <class T>
T& Made(const std::unique_ptr<T>& object, const char* name) {
  // Names the missing object in the error, so a call before the library starts can be told apart
  // from other failures.
  if (!object) throw std::logic_error(std::string(name) + " does not exist: the library is not started");
  return *object;
}

// Fits a 64-bit count into the int32 result: -3 gives 0, and anything above INT32_MAX saturates at
// INT32_MAX.
int32_t ClampedCount(int64_t count) { return int32_t(std::clamp<int64_t>(count, 0, INT32_MAX)); }

}  // namespace

void SetAllowedKindOption(DriverGlobals& g, intptr_t value) {
  TDeviceKindFilter& filter = Made(g.globDeviceKindFilter, "globDeviceKindFilter");
  // A negative value clears both the mask kept for later start-ups and the current filter.
  if (value < 0) {
    g.KeptDeviceKinds = 0;
    filter.Clear();
  } else if (value <= kLastKind) {
    TDeviceKindSet kind;
    kind.Include(int(value));
    // fetch_or adds the bit atomically, and a kind given twice just sets the same bit again.
    g.KeptDeviceKinds.fetch_or(kind.Mask());
    filter.AddDeviceKinds(kind);
  }
}

void SetAllowedKeyHashOption(DriverGlobals& g, std::string_view hash) {
  std::scoped_lock hold(g.ValueLock);
  if (hash.empty())
    g.AllowedKeyHashes.clear();
  else
    g.AllowedKeyHashes.push_back(platform::AnsiUpperCase(hash));
}

int32_t PadDimensionOption(DriverGlobals& g, TPadDimensionValue value) {
  // A non-zero mode (image capture) has no pad dimensions.
  if (g.globSE.Mode != 0) return 0;
  Made(g.globPSP, "globPSP");
  // Kind and version are copied out under the parser's lock, so the dimension lookup runs without
  // holding it.
  const auto [kind, version] = WithPSP(g, [](const TParamStrParser& psp) {
    return std::pair<int, int32_t>(psp.Params.Kind, psp.Params.DeviceVersion);
  });
  TPadDimension d;
  GetPadDimensions(kind, version, d);
  switch (value) {
    case TPadDimensionValue::MinX: return d.Size[0];
    case TPadDimensionValue::MinY: return d.Size[1];
    case TPadDimensionValue::MaxX: return d.Size[2];
    case TPadDimensionValue::MaxY: return d.Size[3];
    case TPadDimensionValue::HorizDPI: return d.HorizDPI;
    case TPadDimensionValue::VertDPI: return d.VertDPI;
    case TPadDimensionValue::LcdWidth: return d.LcdWidthLogical;
    case TPadDimensionValue::LcdHeight: return d.LcdHeightLogical;
  }
  // Reached only for a value outside the listed enumerators.
  return 0;
}

int32_t DataReadyOption(const DriverGlobals& g) { return Made(g.globDataReady, "globDataReady").Value() ? 1 : 0; }

int32_t FrameCountOption(DriverGlobals& g) {
  std::scoped_lock hold(Made(g.BioDataLock, "BioDataLock"));
  return ClampedCount(int64_t(Made(g.globBioData, "globBioData").InputFrames.size()));
}

int32_t UnreadFramesOption(DriverGlobals& g) {
  // The frames getFrame reads: an encrypted pad's traced ones, or the record's.
  if (g.TracedFramesRead && g.globBitmapTracer) return ClampedCount(int64_t(g.globBitmapTracer->UnreadCount()));
  std::scoped_lock hold(Made(g.BioDataLock, "BioDataLock"));
  const int64_t frames = int64_t(Made(g.globBioData, "globBioData").InputFrames.size());
  // A cursor past the frames (they were cleared under it) leaves none unread.
  return ClampedCount(frames - g.FrameReadIndex);
}

}  // namespace pvpad
