#pragma once
// Checks the window tests share: a built BMP resource as FLTK decodes it, found
// in a screenshot, a caption measured as the form's toolkit lays it out, and
// words found in a screenshot as the test's own toolkit draws them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "X11Support.h"
#include "platform/Form.h"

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

// How a control draws its text: the form's font (Helvetica, 13 px unless
// fontSize > 0) in a colour; a button's caption underlines the letter after "&".
struct TextLook {
  bool bold = false;
  int fontSize = 0;
  uint32_t color = 0;  // 0x00RRGGBB
  bool shortcut = false;
};
// What lies under a text at a point of the window.
using Backdrop = std::function<uint32_t(int x, int y)>;
// The picture where it is drawn with its top left at (left, top).
Backdrop PictureBackdrop(const BmpPicture& picture, int left, int top);
// The words of `text` (split at blanks) that do not show inside the region as
// the test's own toolkit draws each of them in `look` over the backdrop (none
// given: the region's most common colour); empty when every word shows.
std::vector<std::string> MissingWords(const Image& image, Rect region, const std::string& text, const TextLook& look,
                                      const Backdrop& backdrop = {});

// A text a control of the form shows, as it reads on the screen.
struct ShownText {
  const char* control;
  std::string text;
  Backdrop backdrop = {};  // the picture under a label
  bool disabled = false;   // drawn in the toolkit's inactive colour
};
// The words of the texts missing from their controls' places in the spec, each
// as "control: word"; a button's in black with its shortcut, a label's in its colour.
std::vector<std::string> MissingTexts(const Image& image, const platform::FormSpec& spec,
                                      const std::vector<ShownText>& texts);
// For Eventually: whether the texts show; `missing` keeps what the last look missed.
std::function<bool(const Image&)> ShowsTexts(const platform::FormSpec& spec, std::vector<ShownText> texts,
                                             std::vector<std::string>& missing);
// The list as one line for a failure message.
std::string Listed(const std::vector<std::string>& items);

}  // namespace pvpad::test::x11
