#pragma once
// The tests' resource table (tests/data/), built like the library's built-in
// resources but linked only into the test programs.
#include "platform/Resources.h"

namespace pvpad::testing {

platform::ResourceTable TestResources();

}  // namespace pvpad::testing
