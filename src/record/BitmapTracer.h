#pragma once
// Draws the live signature into the smoothing data while a capture runs and
// turns new ink of an encrypted pad's bitmap into frames of its own.
#include <cstddef>
#include <optional>
#include <vector>

#include "model/DeviceTypes.h"

namespace pvpad {

// TODO(bitmap tracer): the tracer thread and its frames; until then it holds
// none, so the read-out exports use the record's frames.
class TBitmapTracer {
 public:
  TBitmapTracer() = default;
  TBitmapTracer(const TBitmapTracer&) = delete;
  TBitmapTracer& operator=(const TBitmapTracer&) = delete;

  void Start() {}
  void Stop() {}
  void Clear() {}
  size_t FrameCount() const { return 0; }
  bool FramesAvailable() const { return false; }
  std::optional<TDataFrameEx> NextFrame() { return std::nullopt; }
  std::vector<TDataFrameEx> Frames() const { return {}; }
};

}  // namespace pvpad
