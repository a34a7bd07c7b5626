#pragma once
// The library's own connections to X servers. Xlib's defaults end the process
// when a connection breaks: the process-wide I/O handler and each
// connection's exit handler both exit. A broken connection of the library is
// only marked lost; its owner sees that, stops using it and closes it. While
// one is open the process-wide I/O handler is ours; it passes other
// connections to the handler it replaced, which goes back at the last close.
struct _XDisplay;

namespace pvpad::platform::x11 {

// Opens a connection to the server `name` names (nullptr: DISPLAY) and takes
// it over; nullptr when the server cannot be reached.
_XDisplay* OpenConnection(const char* name);
// Closes a connection OpenConnection gave. `close` closes it instead of
// XCloseDisplay (a toolkit that owns it); it runs while the connection is
// still ours, so a break during the close ends nothing either.
void CloseConnection(_XDisplay* display, void (*close)(_XDisplay*) = nullptr);
// Its server went away (a read or write failed); from any thread. Every
// later request on it is dropped by Xlib, up to its output buffer: a lost
// connection is closed, not drawn on.
bool Lost(_XDisplay* display);

}  // namespace pvpad::platform::x11
