#pragma once
// The control API of libvgUiDriver.so: what tests (and host developers
// without a pad) use to act as the pad's user and to steer the entry points.
// The driver never calls it. Each returns an exception handle, 0 for
// success, described by the exception getters like any other.
#include <cstdint>

#include "UiDriverApi.h"

// Presses a button of the dialog's current state: the button's variable takes
// its value, then its next state (if any) becomes the current one.
VGUI_API TVgUiHandle VgUiControlPressButton(uint32_t driver, const char16_t* dialogName,
                                            const char16_t* buttonName);
// Types a value into a variable; stateName null or empty: a dialog variable.
VGUI_API TVgUiHandle VgUiControlSetVariable(uint32_t driver, const char16_t* dialogName, const char16_t* stateName,
                                            const char16_t* variableName, const char16_t* value);
// The entry's next `count` calls do nothing and return an error with these
// fields; a count of 0 disarms it.
VGUI_API TVgUiHandle VgUiControlFailNext(const char* entry, uint32_t count, const char16_t* type, uint32_t code,
                                         const char16_t* name, const char16_t* message);
// Every later call of the entry first waits this long; 0 removes the delay.
VGUI_API TVgUiHandle VgUiControlDelay(const char* entry, uint32_t milliseconds);
// The journal: every entry call (control calls aside) with its dialog driver
// (0 when it takes none), oldest first; at most 4096, the oldest give way.
VGUI_API TVgUiHandle VgUiControlJournalSize(uint32_t* reply);
// The entry name, zero-terminated, into `entry` of `entrySize` bytes.
VGUI_API TVgUiHandle VgUiControlJournalEntry(uint32_t index, char* entry, uint32_t entrySize, uint32_t* driver);
// The newest live dialog driver, 0 when there is none.
VGUI_API TVgUiHandle VgUiControlNewestDriver(uint32_t* reply);
// Empties the journal and removes every armed failure and delay.
VGUI_API TVgUiHandle VgUiControlReset();
