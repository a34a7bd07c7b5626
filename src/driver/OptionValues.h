#pragma once
// The driver option values that live in the start-up objects: the kind
// filter, the allowed key hashes, the configured pad's dimensions, the
// data-ready flag and the frame counts. The exported option functions call
// these after starting the library.
#include <cstdint>
#include <string_view>

#include "state/DriverGlobals.h"

namespace pvpad {

// Option 22: a negative value clears the host's kinds, 0 to 17 adds one;
// other values are ignored. The kinds are kept for every later start-up.
void SetAllowedKindOption(DriverGlobals& g, intptr_t value);
// Driver string 5: empty clears the allowed key hashes, else the hash is
// added in upper case.
void SetAllowedKeyHashOption(DriverGlobals& g, std::string_view hash);

// Which value of the configured pad's dimensions an id reads.
enum class TPadDimensionValue { MinX, MinY, MaxX, MaxY, HorizDPI, VertDPI, LcdWidth, LcdHeight };
// That value of the configured kind and version in device capture, 0 in
// image capture.
int32_t PadDimensionOption(DriverGlobals& g, TPadDimensionValue value);

// 1 while the flag that new data is ready is set, else 0.
int32_t DataReadyOption(const DriverGlobals& g);
// Input frames of the record, and those getFrame has not handed out yet;
// both under BioDataLock.
int32_t FrameCountOption(DriverGlobals& g);
int32_t UnreadFramesOption(DriverGlobals& g);

}  // namespace pvpad
