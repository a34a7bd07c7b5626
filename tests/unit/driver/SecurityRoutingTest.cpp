// Who answers the routed security exports, for every input combination: the
// flags, the sign mode and a pad that is there or not.
#include <gtest/gtest.h>

#include <string>

#include "driver/SecurityRouting.h"

namespace pvpad {
namespace {

// Per export, in the order preliminary hash, final hash, signed hash,
// wrapped key, certificate: "P" the pad is asked, "E" the emulation.
struct TRouteRow {
  int pad, signMode, emulateSecurity, forceEmulation, emulateDocument;
  const char* routes;
};

const TRouteRow kRoutes[] = {
      {0, 0, 0, 0, 0, "-- -- -- -- --"},
      {0, 0, 0, 0, 1, "-E -E -E -E -E"},
      {0, 0, 0, 1, 0, "-E -E -E -E -E"},
      {0, 0, 0, 1, 1, "-E -E -E -E -E"},
      {0, 0, 1, 0, 0, "-E -E -E -E -E"},
      {0, 0, 1, 0, 1, "-E -E -E -E -E"},
      {0, 0, 1, 1, 0, "-E -E -E -E -E"},
      {0, 0, 1, 1, 1, "-E -E -E -E -E"},
      {0, 1, 0, 0, 0, "-E -E -E -E -E"},
      {0, 1, 0, 0, 1, "-E -E -E -E -E"},
      {0, 1, 0, 1, 0, "-E -E -E -E -E"},
      {0, 1, 0, 1, 1, "-E -E -E -E -E"},
      {0, 1, 1, 0, 0, "-E -E -E -E -E"},
      {0, 1, 1, 0, 1, "-E -E -E -E -E"},
      {0, 1, 1, 1, 0, "-E -E -E -E -E"},
      {0, 1, 1, 1, 1, "-E -E -E -E -E"},
      {1, 0, 0, 0, 0, "P- P- P- P- P-"},
      {1, 0, 0, 0, 1, "PE -E -E -E -E"},
      {1, 0, 0, 1, 0, "PE -E -E -E -E"},
      {1, 0, 0, 1, 1, "PE -E -E -E -E"},
      {1, 0, 1, 0, 0, "PE PE P- P- P-"},
      {1, 0, 1, 0, 1, "PE -E -E -E -E"},
      {1, 0, 1, 1, 0, "PE -E -E -E -E"},
      {1, 0, 1, 1, 1, "PE -E -E -E -E"},
      {1, 1, 0, 0, 0, "-E -E -E -E -E"},
      {1, 1, 0, 0, 1, "-E -E -E -E -E"},
      {1, 1, 0, 1, 0, "-E -E -E -E -E"},
      {1, 1, 0, 1, 1, "-E -E -E -E -E"},
      {1, 1, 1, 0, 0, "-E -E -E -E -E"},
      {1, 1, 1, 0, 1, "-E -E -E -E -E"},
      {1, 1, 1, 1, 0, "-E -E -E -E -E"},
      {1, 1, 1, 1, 1, "-E -E -E -E -E"},
      // A signature from an image: no pad takes part, none is asked.
      // Only sign mode 1 is one.
      {1, 2, 0, 0, 0, "P- P- P- P- P-"},
      {0, 2, 0, 0, 0, "-- -- -- -- --"},
};

std::string Routes(const TSecurityRouting& flags, bool pad) {
  const TSecurityExport exports[] = {TSecurityExport::SetPreliminaryDocumentHash,
                                     TSecurityExport::SetFinalDocumentHash, TSecurityExport::GetSignedDocHash,
                                     TSecurityExport::GetEncryptedAesKey, TSecurityExport::GetDeviceCertificate};
  std::string text;
  for (const TSecurityExport e : exports) {
    const TSecurityRoute route = RouteSecurity(e, flags, pad);
    if (!text.empty()) text += ' ';
    text += route.AskPad ? 'P' : '-';
    text += route.AskEmulation ? 'E' : '-';
  }
  return text;
}

TEST(SecurityRouting, EveryCombinationWithAndWithoutAPad) {
  for (const TRouteRow& row : kRoutes) {
    const TSecurityRouting flags{row.emulateSecurity != 0, row.forceEmulation != 0, row.emulateDocument != 0,
                                 uint8_t(row.signMode)};
    EXPECT_EQ(Routes(flags, row.pad != 0), row.routes)
        << "pad " << row.pad << ", sign mode " << row.signMode << ", EmulateSecurity " << row.emulateSecurity
        << ", ForceEmulation " << row.forceEmulation << ", EmulateDocument " << row.emulateDocument;
  }
}

}  // namespace
}  // namespace pvpad
