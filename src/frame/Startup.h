#pragma once
// The library's life cycle: the run-once start-up that nearly every exported
// function calls first, and the shut-down.
namespace pvpad {

// Runs the start-up once; returns at once when it has run or when called again
// on the thread running it; other threads wait until it has finished. Throws
// (std::exception family) when the start-up fails; the next call tries again.
void InitializeDLL();
// Frees what the start-up made; the next exported call starts the library again.
void FinalizeDLL(bool waitForUpdater);
bool DLLInitialized();

}  // namespace pvpad
