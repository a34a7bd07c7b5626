#include "security/encryptors/Emulation.h"

#include "security/encryptors/OpenSsl.h"

namespace pvpad {

// OpenSSL is loaded here, once per start-up; a failure is logged by the
// binding and leaves the emulation without RSA.
TVGV3Emulation::TVGV3Emulation() : FOpenSslInitialized(InitOpenSsl()) {}

}  // namespace pvpad
