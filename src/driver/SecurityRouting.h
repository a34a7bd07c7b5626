#pragma once
// Who answers the routed security exports: the encrypted pad, the host-side
// emulation, both or neither, from the routing flags, the sign mode and
// whether a pad is there. Pure: the exports gather the inputs.
#include <cstdint>

namespace pvpad {

enum class TSecurityExport : uint8_t {
  SetPreliminaryDocumentHash,
  SetFinalDocumentHash,
  GetSignedDocHash,
  GetEncryptedAesKey,
  GetDeviceCertificate,
};

struct TSecurityRouting {
  bool EmulateSecurity = false;  // option bit 0x80 at capture start
  bool ForceEmulation = false;   // option bit 0x800 at capture start
  bool EmulateDocument = false;  // an "emulate:" final hash
  uint8_t SignMode = 0;          // 1: a signature made from an image
};

struct TSecurityRoute {
  bool AskPad = false;        // only when a pad is there
  bool AskEmulation = false;  // asked before the pad
};

// With both asked the pad's answer counts. Asking with padThere true tells
// whether the pad is wanted at all (whether to open it).
TSecurityRoute RouteSecurity(TSecurityExport what, const TSecurityRouting& flags, bool padThere);

}  // namespace pvpad
