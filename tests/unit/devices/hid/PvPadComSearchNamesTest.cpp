// The names the pad search gives the models by vendor id, written out.
#include <gtest/gtest.h>

#include "devices/hid/PvPadComSearchThread.h"
#include "model/ModelTable.h"
#include "model/VidsArray.h"

namespace pvpad {
namespace {

// Each kind is checked against both vendor ids. A kind with no model name for a vendor must give
// an empty string, not some fallback text.
TEST(PvPadComSearchNames, ByKindAndVendorList) {
  struct Case {
    TDeviceKind kind;
    // The name expected when the vendor is kSharedVid. The next field holds the name expected for
    // kExtraModelVid.
    const char* inModelVids;
    const char* inExtraModelVids;
  };
  const Case cases[] = {
      {dkVireoGlyphTinzelM, "Pennavox GmbH vireoGlyph Tinzel", "Pennavox GmbH vireoGlyph Tillo"},
      {dkVireoGlyphTinzelM2, "Pennavox GmbH vireoGlyph Tinzel", "Pennavox GmbH vireoGlyph Tillo"},
      {dkVireoGlyphRoamix, "Pennavox GmbH vireoGlyph Pad Roamix", "Pennavox GmbH vireoGlyph Pad Thriftor"},
      {dkVireoGlyphPurevon, "Pennavox GmbH vireoGlyph Pad Purevon", "Pennavox GmbH vireoGlyph Pad Premior"},
      {dkVireoGlyphPlushen, "Pennavox GmbH vireoGlyph Pad Plushen", "Pennavox GmbH vireoGlyph Pad Officor"},
      {dkVireoGlyphVintor, "Pennavox GmbH vireoGlyph Pad Vintor", "Pennavox GmbH vireoGlyph Pad Fendro"},
      {dkVireoGlyphVitalix, "Pennavox GmbH vireoGlyph Pad Vitalix-EU", "Pennavox GmbH vireoGlyph Pad Vitalix-US"},
      // The older pads and the other families keep the device's own name.
      {dkNoDevice, "", ""},
      {dkPennavox, "", ""},
      {dkVireoGlyphV1, "", ""},
      {dkWacomTabletPC, "", ""},
      {dkVireoGlyphV3, "", ""},
      {dkVireoGlyphTinzel, "", ""},
  };
  for (const Case& c : cases) {
    // Streaming int(c.kind) tags a failing expectation with the numeric kind, so the failing row
    // can be found.
    EXPECT_EQ(PvPadComDisplayName(c.kind, kSharedVid), c.inModelVids) << int(c.kind);
    EXPECT_EQ(PvPadComDisplayName(c.kind, kExtraModelVid), c.inExtraModelVids) << int(c.kind);
  }
  // A vendor id that is in neither list gives an empty name, even for a kind that has model names
  // for both listed vendors.
  EXPECT_EQ(PvPadComDisplayName(dkVireoGlyphVitalix, 0x1234), "") << "a vendor in neither list";
  // The value kDeviceKindCount, cast to a kind, also gives an empty name.
  EXPECT_EQ(PvPadComDisplayName(TDeviceKind(kDeviceKindCount), kSharedVid), "");
}

}  // namespace
}  // namespace pvpad
