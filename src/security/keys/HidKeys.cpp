#include "security/keys/HidKeys.h"

namespace pvpad {

// Imports nothing today. TODO(keys): the key store of the first-generation pads.
void ImportHidKeys() {}

}  // namespace pvpad
