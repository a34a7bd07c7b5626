#pragma once
// The serial pads' delay buffer: six held points. After every new line the
// first point is never emitted, from the sixth point on each point emits the
// point four places earlier, and a new line drops the held points.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pvpad {

struct TSerialPoint {
  int32_t X = -1, Y = -1;  // -1, -1: empty / nothing emitted
  uint8_t Pressure = 0, Line = 0;
  bool Empty() const { return X == -1 && Y == -1 && Pressure == 0 && Line == 0; }
};

class TSerialDelayBuffer {
 public:
  void Clear() { FEntries.fill(TSerialPoint{}); }
  // Stores the point; gives back the emitted one (X = -1 when none).
  TSerialPoint Delay(const TSerialPoint& point) {
    size_t i = 0;
    while (i < FEntries.size() && !FEntries[i].Empty()) ++i;
    if (i > 0 && i <= FEntries.size() && FEntries[i - 1].Line != point.Line) {
      Clear();
      i = 0;
    }
    // The last entry is always emptied again below, so i < 6 here.
    FEntries[i] = point;
    if (i < FEntries.size() - 1) return TSerialPoint{};
    const TSerialPoint out = FEntries[1];  // entry 1, not entry 0
    for (size_t k = 1; k < FEntries.size(); ++k) FEntries[k - 1] = FEntries[k];
    FEntries.back() = TSerialPoint{};
    return out;
  }

 private:
  std::array<TSerialPoint, 6> FEntries{};
};

}  // namespace pvpad
