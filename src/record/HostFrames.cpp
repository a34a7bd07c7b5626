/*
 * Converts a record frame to the host's form by cutting each field down to the host's narrower
 * field.
 */
#include "record/HostFrames.h"

namespace pvpad {

::TDataFrame ToDataFrame(const ::TDataFrameEx& in) {
  ::TDataFrame out{};
  out.x = int16_t(uint16_t(in.x));
  out.y = int16_t(uint16_t(in.y));
  out.z = uint8_t(in.z);
  out.FrameNumber = in.FrameNumber;
  out.LineNumber = uint8_t(in.LineNumber);
  out.timeCode = in.timeCode;
  return out;
}

}  // namespace pvpad
