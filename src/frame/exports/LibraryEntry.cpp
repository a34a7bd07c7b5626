#include "PVPad.h"

// Takes a byte flag, ignores it and returns at once.
extern "C" PVPAD_API void FinalizeDLL(uint8_t) {}
