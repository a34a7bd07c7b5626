#pragma once
// The host's 20-byte frame form, made from the record's 24-byte form.
#include "PVPad.h"

namespace pvpad {

// The low 16 bits of x and y (signed), the low 8 bits of the pressure and of
// the line number, frame number and time code unchanged.
::TDataFrame ToDataFrame(const ::TDataFrameEx& frame);

}  // namespace pvpad
