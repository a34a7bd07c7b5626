#pragma once
// The toolkit's side of the window thread (FLTK on X11). Everything but Wake
// is called on the window thread only.
namespace pvpad::platform::toolkit {

// Probes DISPLAY with a connection of our own and hands that connection to
// FLTK, which would end the process if it could not open one itself. Routes
// FLTK's warnings and errors to the log. False: no display.
bool OpenDisplay();
// Closes the connection and puts back the Xlib error handlers found before.
void CloseDisplay();
// The X server of the open display went away: nothing is drawn or waited on
// through it any more (Flush does nothing); CloseDisplay still closes it.
bool DisplayLost();
// Draws what changed; nothing once the display is lost.
void Flush();
// Waits up to `seconds` for window events or Wake, handling what arrives.
void WaitEvents(double seconds);
// From any thread: ends a WaitEvents of the window thread.
void Wake();
// At unload, once the window thread has ended: frees the display device and
// graphics driver FLTK makes when the library is loaded (it never frees them,
// so every load and unload would leave them behind).
void ReleaseToolkit();

}  // namespace pvpad::platform::toolkit
