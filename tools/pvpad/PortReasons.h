#pragma once
// Why no pad answered: what pvpad tells after an empty list or a failed
// start, from the same port mapping and open test the driver uses.
#include <string>
#include <vector>

namespace pvpad::tool {

// "COM5 (/dev/pts/7): in use by another program" for a mapped port whose
// device exists but did not open; "" when it opened, is not mapped or does
// not exist, and for EIO and ENXIO (a device without hardware behind it).
std::string PortProblem(int com);
// PortProblem of every COM number that has one.
std::vector<std::string> PortProblems();

// The serial port of a settings string (positions 16-18); 0 for the tablet,
// HID and "no pad" strings and for one too short.
int SerialPortOfSettings(const std::string& settings);

// Why the library did not start, as far as a host can tell: the dialog
// library missing from every folder the driver looks in, or "" when it is there.
std::string MissingDialogLibrary(const std::string& libraryPath);

}  // namespace pvpad::tool
