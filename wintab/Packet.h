#pragma once
// What one packet carries before it is laid out, and the layout: the fields
// a context's lcPktData selects, in the interface's field order, no padding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "WintabApi.h"

namespace pvwintab {

// The layer's one error: its text reaches PvWintabVirtualLastError.
class TWintabError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One reading of the pen in device coordinates (y grows downward, as the
// device and the stroke scripts count).
struct TRawSample {
  int32_t X = 0, Y = 0;
  uint32_t Pressure = 0;
  uint32_t Buttons = 0;  // bit 0 tip, 1 and 2 the side buttons
  uint32_t TimeMs = 0;
};

// What the layer tells about the tablet it serves.
struct TTabletInfo {
  std::string InterfaceId;
  std::string DeviceName;
  WT_AXIS X{}, Y{};
  WT_AXIS Pressure{};
  bool HasPressure = false;
  uint32_t PacketRate = 0;
};

// The packet's fields once the context's mapping is applied.
struct TPacketFields {
  WT_HCTX Context = 0;
  uint32_t Status = 0;
  uint32_t TimeMs = 0;
  uint32_t Changed = 0;
  uint32_t Serial = 0;
  uint32_t Cursor = 0;
  uint32_t Buttons = 0;
  int32_t X = 0, Y = 0;
  uint32_t Pressure = 0;
};

// Bytes of a packet with these fields; mask bits outside WT_PK_ALL count nothing.
std::size_t PacketSize(WT_WTPKT mask);
// Writes PacketSize(mask) bytes.
void EncodePacket(WT_WTPKT mask, const TPacketFields& fields, uint8_t* out);

// out = (in - inOrg) * |outExt| / inExt + outOrg, in clipped to the input
// area; a negative output extent turns the axis round. inExt must be > 0.
int32_t MapAxis(int32_t in, int32_t inOrg, int32_t inExt, int32_t outOrg, int32_t outExt);

// The interface's y grows upward: min + max - device y.
inline int32_t NativeY(int32_t deviceY, const WT_AXIS& y) {
  return static_cast<int32_t>(int64_t{y.axMin} + y.axMax - deviceY);
}

// The default context of a tablet: input area the whole device, output equal to it.
WT_LOGCONTEXTA DefaultContext(const TTabletInfo& info);

}  // namespace pvwintab
