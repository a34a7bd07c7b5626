#pragma once
// The HID pad keys store ("hidkeys.ini", "hidkeys.imp").
namespace pvpad {

// Imports keys waiting in "hidkeys.imp" into the store; called by start-up.
void ImportHidKeys();

}  // namespace pvpad
