#pragma once
// The first generation's typed getter and scoped opener (kind 6 only).
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVGV1.h"
#include "devices/hid/HidOpenHelper.h"

namespace pvpad {

// Null outside kind 6; raises "THidInputFactory.GetVGV1: unknown object type."
// when the factory's object is null or of another class.
inline THidInputUse<THidInputVGV1> GetVGV1(THidInputFactory& factory, const TDeviceParams& DP) {
  return factory.GetTyped<THidInputVGV1>(DP, TDeviceKindSet{dkVireoGlyphV1}, "GetVGV1");
}
using THidOpenHelperVGV1 = THidOpenHelper<THidInputVGV1, &GetVGV1>;

}  // namespace pvpad
