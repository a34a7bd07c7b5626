#include "security/keys/HidKeys.h"

namespace pvpad {

// The key store comes with the first-generation pads; nothing to import yet.
void ImportHidKeys() {}

}  // namespace pvpad
