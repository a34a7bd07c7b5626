#include "driver/SecurityRouting.h"

namespace pvpad {

TSecurityRoute RouteSecurity(TSecurityExport what, const TSecurityRouting& flags, bool padThere) {
  const bool imageSign = flags.SignMode == 1;
  // The emulation stands in for every routed export under any of the flags:
  // the data key an emulated capture makes (under 0x800) can only be wrapped
  // by the emulation, so the preliminary hash and the wrapped key follow
  // ForceEmulation and EmulateDocument as the final steps do.
  const bool emulationWanted = flags.EmulateSecurity || flags.ForceEmulation || flags.EmulateDocument || imageSign;
  TSecurityRoute route;
  switch (what) {
    case TSecurityExport::SetPreliminaryDocumentHash:
      route.AskPad = padThere;
      route.AskEmulation = emulationWanted;
      break;
    case TSecurityExport::SetFinalDocumentHash:
      route.AskPad = padThere && !flags.ForceEmulation && !flags.EmulateDocument;
      route.AskEmulation = emulationWanted;
      break;
    case TSecurityExport::GetSignedDocHash:
    case TSecurityExport::GetEncryptedAesKey:
    case TSecurityExport::GetDeviceCertificate:
      route.AskPad = padThere && !flags.ForceEmulation && !flags.EmulateDocument && !imageSign;
      route.AskEmulation = !route.AskPad && emulationWanted;
      break;
  }
  return route;
}

}  // namespace pvpad
