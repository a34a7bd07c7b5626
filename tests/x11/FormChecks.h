#pragma once
// Checks the window tests share: a built BMP resource as FLTK decodes it, found
// in a screenshot, and a caption measured as the form's toolkit lays it out.
#include <cstdint>
#include <string>
#include <vector>

#include "X11Support.h"

namespace pvpad::test::x11 {

struct BmpPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top to bottom
};
// The picture as FLTK's own BMP reader decodes the file; empty if it cannot.
BmpPicture ReadBmpPicture(const std::string& path);
// Whether the picture shows with its top left corner at `at`.
bool ShowsPictureAt(const Image& image, Rect at, const BmpPicture& picture);
// Whether the picture shows anywhere inside the region.
bool ShowsPictureWithin(const Image& image, Rect region, const BmpPicture& picture);

struct CaptionSize {
  int width = 0;   // what fl_measure gives for the wrap width
  int height = 0;
  int widest = 0;  // the widest single word
};
// The caption in the form's font (Helvetica, 13 px unless fontSize > 0), wrapped
// at wrapWidth (0: one line), measured on the window thread.
CaptionSize MeasureCaption(const std::string& text, bool bold, int fontSize, int wrapWidth);

}  // namespace pvpad::test::x11
