#pragma once
// Pieces the FLTK windows share (window thread only).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <cstdint>

namespace pvpad::platform::fltk {

constexpr int kFontSize = 13;
constexpr Fl_Font kChoiceFont = FL_HELVETICA;  // a Choice's items

// The round icon of the message boxes and forms: a symbol on white.
inline void StyleIcon(Fl_Box& box, const char* symbol, Fl_Color color) {
  box.box(FL_THIN_UP_BOX);
  box.labelfont(FL_TIMES_BOLD);
  box.labelsize(34);
  box.color(FL_WHITE);
  box.labelcolor(color);
  box.label(symbol);
}

inline Fl_Color FromColorRef(uint32_t colorRef) {
  return fl_rgb_color(uchar(colorRef & 0xFF), uchar((colorRef >> 8) & 0xFF), uchar((colorRef >> 16) & 0xFF));
}

// Centres the window on the screen and, with an owner, keeps it above that
// window (the window manager reads WM_TRANSIENT_FOR).
void ShowAbove(Fl_Window& window, uint64_t owner);

}  // namespace pvpad::platform::fltk
