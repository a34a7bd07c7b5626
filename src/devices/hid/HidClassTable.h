#pragma once
// Which class the factory makes for a device kind. Start-up installs the
// table into the factory before the factory exists; a later generation adds
// its row here.
namespace pvpad {

// Registers the class of every kind of the table (replacing what was there).
void InstallHidClasses();

}  // namespace pvpad
