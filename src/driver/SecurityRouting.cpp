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
    // After a signature from an image no pad takes part: none is asked, so
    // the hashes never wait for a pad the emulation signs for.
    case TSecurityExport::SetPreliminaryDocumentHash:
      route.AskPad = padThere && !imageSign;
      route.AskEmulation = emulationWanted;
      break;
    case TSecurityExport::SetFinalDocumentHash:
      route.AskPad = padThere && !flags.ForceEmulation && !flags.EmulateDocument && !imageSign;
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
