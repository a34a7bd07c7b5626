// Placeholder until the start-up is built.
#include "frame/Startup.h"

namespace pvpad {
void InitializeDLL() {}
void FinalizeDLL(bool) {}
bool DLLInitialized() { return false; }
}  // namespace pvpad
