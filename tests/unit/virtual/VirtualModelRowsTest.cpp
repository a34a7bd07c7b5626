// Every kind whose row names a HID class has a virtual model to test it
// against, of the generation its row gives.
#include <gtest/gtest.h>

#include "VirtualPadModels.h"
#include "devices/hid/HidClassTable.h"

namespace padcom {
namespace {

TEST(VirtualModelRows, EveryRowWithAClassHasAVirtualModel) {
  int withClass = 0;
  for (int kind = 0; kind < pvpad::kDeviceKindCount; ++kind) {
    if (pvpad::HidClassMakerOfKind(kind) == &pvpad::NoHidClass) continue;
    ++withClass;
    const TVirtualModel* model = FindVirtualModel(pvpad::TDeviceKind(kind));
    ASSERT_NE(model, nullptr) << kind;
    const TPadFamily expected = kind == pvpad::dkVireoGlyphV1 ? TPadFamily::FirstGeneration : TPadFamily::Encrypted;
    EXPECT_EQ(model->Family, expected) << kind;
  }
  EXPECT_EQ(withClass, 9);
  EXPECT_EQ(FindVirtualModel(pvpad::dkVireoGlyphRoamix)->InterfaceNames[0], "vireoGlyph Roamix");
}

}  // namespace
}  // namespace padcom
