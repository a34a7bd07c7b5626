#pragma once
// Draws the live signature into the smoothing data while a capture runs.
namespace pvpad {

class TBitmapTracer {
 public:
  TBitmapTracer() = default;
  TBitmapTracer(const TBitmapTracer&) = delete;
  TBitmapTracer& operator=(const TBitmapTracer&) = delete;
};

}  // namespace pvpad
