#pragma once
// X11's headers, for the toolkit files that talk to the display themselves.
// They come in together here, so the first file of a unity unit that needs
// them parses all of them; their macros named like common words then go, as
// the folder's other files (MessageIcon::None, SerialPort's Status()) share
// that unit.
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#undef None
#undef Status
#undef Bool
#undef True
#undef False
