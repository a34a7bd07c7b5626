#include "platform/ToolkitLoop.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/UiLog.h"
#include "platform/toolkit/X11.h"
#include "platform/X11Connections.h"

namespace pvpad::platform::toolkit {
namespace {

using XErrorFn = int (*)(Display*, XErrorEvent*);
using XIoErrorFn = int (*)(Display*);

// Window thread only.
XErrorFn g_previousErrorHandler = nullptr;
::Display* g_display = nullptr;

void LogFormatted(const char* prefix, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  LogWindowLine(std::string(prefix) + text);
}

void OnWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatted("FLTK warning: ", format, args);
  va_end(args);
}

void OnError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatted("FLTK error: ", format, args);
  va_end(args);
}

// FLTK's default ends the process; ours only logs (the display was probed
// first, so what is left is the X I/O error, which our connection survives).
void OnFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatted("FLTK fatal: ", format, args);
  va_end(args);
}

}  // namespace

bool OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    LogWindowLine("Window thread: DISPLAY is not set, no display.");
    return false;
  }
  Display* display = x11::OpenConnection(nullptr);
  if (!display) {
    LogWindowLine(std::string("Window thread: cannot open display ") + name + ", no display.");
    return false;
  }
  Fl::warning = OnWarning;
  Fl::error = OnError;
  Fl::fatal = OnFatal;
  Fl::lock();  // makes this the toolkit's thread and lets others wake it
  // FLTK installs process-wide Xlib error handlers when it takes the
  // connection. Its I/O handler would end the process: the connections' own
  // one goes back at once. Its protocol error handler stays while the thread
  // runs and is put back when it ends, so none is left pointing into the
  // library after it unloads.
  g_previousErrorHandler = XSetErrorHandler(nullptr);
  XSetErrorHandler(g_previousErrorHandler);
  const XIoErrorFn connectionsHandler = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(connectionsHandler);
  fl_open_display(display);
  XSetIOErrorHandler(connectionsHandler);
  g_display = display;
  LogWindowLine(std::string("Window thread: display ") + name + " opened.");
  return true;
}

bool DisplayLost() { return x11::Lost(g_display); }

void Flush() {
  if (g_display && !DisplayLost()) Fl::flush();
}

void CloseDisplay() {
  if (!g_display) return;
  Display* display = std::exchange(g_display, nullptr);
  if (!x11::Lost(display)) Fl::flush();
  x11::CloseConnection(display, [](Display*) { fl_close_display(); });
  XSetErrorHandler(g_previousErrorHandler);
  Fl::unlock();
}

void WaitEvents(double seconds) { Fl::wait(seconds); }

void Wake() { Fl::awake(static_cast<void*>(nullptr)); }

void ReleaseToolkit() {
  std::unique_ptr<Fl_Display_Device> display(Fl_Display_Device::display_device());
  if (!display) return;
  std::unique_ptr<Fl_Graphics_Driver> driver(display->driver());
}

}  // namespace pvpad::platform::toolkit
