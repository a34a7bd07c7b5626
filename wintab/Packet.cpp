/*
 * Lays out packet bytes and maps device coordinates into a context's output area. PacketSize adds
 * up the widths in kFieldBytes for each set mask bit, and EncodePacket writes the fields in the
 * same order. The two must agree on both width and order, or a queued packet's size will not match
 * what was written. Z, tangent pressure, orientation and rotation are written as zeros.
 */
#include "Packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pvwintab {

namespace {

// Field widths in field order; bit i of the mask selects entry i.
constexpr std::size_t kFieldBytes[] = {
    sizeof(WT_HCTX),  // context
    4, 4, 4, 4, 4, 4,  // status, time, changed, serial, cursor, buttons
    4, 4, 4,          // x, y, z
    4, 4,             // normal and tangent pressure
    12, 12,           // orientation, rotation
};

// Copies the value's bytes to an unaligned position and returns the position just past them, so
// each field directly follows the one before it, with no padding.
template <class T>
uint8_t* Put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}

}  // namespace

std::size_t PacketSize(WT_WTPKT mask) {
  std::size_t n = 0;
  // Bit i pairs with kFieldBytes[i], and bits at or beyond the table's length are never looked at.
  // For example, a mask with context, x and y and an h-byte handle gives h + 8 bytes.
  for (std::size_t i = 0; i < std::size(kFieldBytes); ++i)
    if (mask & (1u << i)) n += kFieldBytes[i];
  return n;
}

void EncodePacket(WT_WTPKT mask, const TPacketFields& f, uint8_t* out) {
  if (mask & WT_PK_CONTEXT) out = Put(out, f.Context);
  if (mask & WT_PK_STATUS) out = Put(out, f.Status);
  if (mask & WT_PK_TIME) out = Put(out, f.TimeMs);
  if (mask & WT_PK_CHANGED) out = Put(out, f.Changed);
  if (mask & WT_PK_SERIAL_NUMBER) out = Put(out, f.Serial);
  if (mask & WT_PK_CURSOR) out = Put(out, f.Cursor);
  if (mask & WT_PK_BUTTONS) out = Put(out, f.Buttons);
  if (mask & WT_PK_X) out = Put(out, f.X);
  if (mask & WT_PK_Y) out = Put(out, f.Y);
  if (mask & WT_PK_Z) out = Put(out, int32_t{0});
  if (mask & WT_PK_NORMAL_PRESSURE) out = Put(out, f.Pressure);
  if (mask & WT_PK_TANGENT_PRESSURE) out = Put(out, uint32_t{0});
  if (mask & WT_PK_ORIENTATION) {
    std::memset(out, 0, 12);
    out += 12;
  }
  // Rotation is the last field, so out is not advanced.
  if (mask & WT_PK_ROTATION) std::memset(out, 0, 12);
}

int32_t MapAxis(int32_t in, int32_t inOrg, int32_t inExt, int32_t outOrg, int32_t outExt) {
  // The input is clamped to [inOrg, inOrg + inExt] and the math runs in 64 bits, so neither the
  // sum nor the product overflows. For example, in 150, inOrg 100, inExt 200, outOrg 0 and outExt
  // -1000 give clipped 150 and ext 1000. Then v = 50*1000/200 = 250, which is turned round to 750.
  const int64_t clipped = std::clamp<int64_t>(in, inOrg, int64_t{inOrg} + inExt);
  const int64_t ext = outExt < 0 ? -int64_t{outExt} : int64_t{outExt};
  int64_t v = (clipped - inOrg) * ext / inExt;
  if (outExt < 0) v = ext - v;
  return static_cast<int32_t>(std::clamp<int64_t>(v + outOrg, INT32_MIN, INT32_MAX));
}

WT_LOGCONTEXTA DefaultContext(const TTabletInfo& info) {
  WT_LOGCONTEXTA c{};
  std::snprintf(c.lcName, sizeof c.lcName, "%s", "Default Digitizing");
  c.lcMsgBase = WT_DEFBASE;
  c.lcPktRate = info.PacketRate;
  c.lcPktData = WT_PK_ALL;
  c.lcMoveMask = WT_PK_ALL;
  c.lcBtnDnMask = c.lcBtnUpMask = 0xFFFFFFFFu;
  c.lcInOrgX = info.X.axMin;
  c.lcInOrgY = info.Y.axMin;
  // The extent is taken in 64 bits, so a wide device range does not overflow before the cast.
  c.lcInExtX = static_cast<WT_LONG>(int64_t{info.X.axMax} - info.X.axMin);
  c.lcInExtY = static_cast<WT_LONG>(int64_t{info.Y.axMax} - info.Y.axMin);
  c.lcOutOrgX = c.lcInOrgX;
  c.lcOutOrgY = c.lcInOrgY;
  c.lcOutExtX = c.lcInExtX;
  c.lcOutExtY = c.lcInExtY;
  c.lcSensX = c.lcSensY = c.lcSensZ = 0x10000;
  c.lcSysSensX = c.lcSysSensY = 0x10000;
  return c;
}

}  // namespace pvwintab
