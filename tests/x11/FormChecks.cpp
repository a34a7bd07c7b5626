/*
 * Finds a control's words and a decoded BMP in a screenshot by redrawing each word offscreen with
 * the toolkit and sliding that drawing over the region. DrawWord renders a word black on white on
 * the window thread, turns each pixel's darkness into per-channel cover and trims it to the inked
 * box. ShowsWordAt blends the expected text colour over the backdrop with that cover and compares
 * each channel within a small slack. MissingTexts looks up each ShownText's control in the spec,
 * builds a TextLook from it and collects the words MissingWords cannot find. Every toolkit call
 * goes through RunOnWindowThread.
 */
#include "FormChecks.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/UiThread.h"

// The toolkit last: X11's macros (None, Status) would rename names of the
// headers above; they go again at the end for the files compiled after this one.
#include <FL/Fl.H>
#include <FL/Fl_BMP_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "platform/toolkit/FltkParts.h"

namespace pvpad::test::x11 {

namespace {

// A word as the toolkit draws it: for each pixel of the box its letters touch,
// how much of the text's color covers it, per channel (0x00RRGGBB, 0xFF all).
struct WordInk {
  // The trimmed box around every pixel the word inked; both stay 0 when nothing was drawn.
  int width = 0, height = 0;
  // Row-major with width entries per row: index i is column i % width, row i / width.
  std::vector<uint32_t> cover;
  std::vector<size_t> order;  // the pixels, most covered first: a wrong place fails at once
};

constexpr int kBlendSlack = 3;  // the server's rounding when it blends a letter's edge

// Extracts one 8-bit channel: shift 16 is red, 8 green, 0 blue; e.g. Channel(0x00123456, 8) is
// 0x34.
int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// Declared ahead so the public checks can call it; it is defined at the end of the file, in the
// same anonymous namespace.
WordInk DrawWord(const std::string& word, const TextLook& look);
// The color the toolkit draws a disabled control's text in.
uint32_t InactiveColor(uint32_t rgb);

// Gives the flat backdrop when a text has none. It counts each pixel value inside the region,
// clipped to the image, and picks the most frequent. A tie goes to the smallest value, since the
// map is ordered and max_element keeps the first maximum. A region wholly outside the image gives
// 0.
uint32_t MostCommonColor(const Image& image, Rect region) {
  std::map<uint32_t, int> counts;
  for (int y = std::max(region.y, 0); y < std::min(region.y + region.height, image.height); ++y)
    for (int x = std::max(region.x, 0); x < std::min(region.x + region.width, image.width); ++x)
      ++counts[image.At(x, y)];
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? 0 : most->first;
}

// Checks the word with its ink box's top left at (left, top); callers only pass places where the
// box lies inside the image.
bool ShowsWordAt(const Image& image, int left, int top, const WordInk& ink, uint32_t color, const Backdrop& under) {
  for (size_t i : ink.order) {
    const int x = left + int(i % size_t(ink.width)), y = top + int(i / size_t(ink.width));
    const uint32_t shown = image.At(x, y), below = under(x, y), cover = ink.cover[i];
    for (int shift : {16, 8, 0}) {
      const int a = Channel(cover, shift);
      // Per-channel alpha blend, rounded to nearest: cover 255 gives the text colour and 0 gives
      // the backdrop. E.g. a=128, text 0, backdrop 255 gives (0 + 127*255 + 127)/255 = 127.
      const int expected = (a * Channel(color, shift) + (255 - a) * Channel(below, shift) + 127) / 255;
      // One channel off by more than the slack rejects this place at once; walking the most
      // covered pixels first makes most mismatches show early.
      if (std::abs(Channel(shown, shift) - expected) > kBlendSlack) return false;
    }
  }
  return true;
}

// Tries every position where the ink box fits wholly inside both the region and the image, top row
// first. Empty ink, from nothing drawn or a failed offscreen, never matches.
bool ShowsWordWithin(const Image& image, Rect region, const WordInk& ink, uint32_t color, const Backdrop& under) {
  if (ink.cover.empty()) return false;
  const int bottom = std::min(image.height, region.y + region.height);
  const int right = std::min(image.width, region.x + region.width);
  for (int top = std::max(region.y, 0); top + ink.height <= bottom; ++top)
    for (int left = std::max(region.x, 0); left + ink.width <= right; ++left)
      if (ShowsWordAt(image, left, top, ink, color, under)) return true;
  return false;
}

}  // namespace

// The picture is captured by value, so the backdrop outlives the argument. Points outside it, or
// any point of an undecoded picture, read as black.
Backdrop PictureBackdrop(const BmpPicture& picture, int left, int top) {
  return [picture, left, top](int x, int y) {
    const int px = x - left, py = y - top;
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height || picture.rgb.empty()) return 0u;
    return picture.rgb[size_t(py) * size_t(picture.width) + size_t(px)];
  };
}

// Splits at space, CR or LF. Runs of separators give empty words, which are skipped. Each word is
// searched on its own, so the words may wrap onto different lines of the region.
std::vector<std::string> MissingWords(const Image& image, Rect region, const std::string& text, const TextLook& look,
                                      const Backdrop& backdrop) {
  Backdrop under = backdrop;
  if (!under) under = [color = MostCommonColor(image, region)](int, int) { return color; };
  std::vector<std::string> missing;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(" \r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!word.empty() && !ShowsWordWithin(image, region, DrawWord(word, look), look.color, under))
      missing.push_back(word);
    // Steps past the separator; after the last word this puts at beyond the text's size and ends
    // the loop.
    at = end + 1;
  }
  return missing;
}

std::vector<std::string> MissingTexts(const Image& image, const platform::FormSpec& spec,
                                      const std::vector<ShownText>& texts) {
  std::vector<std::string> missing;
  for (const ShownText& shown : texts) {
    const auto c = std::find_if(spec.controls.begin(), spec.controls.end(),
                                [&](const platform::ControlSpec& s) { return s.name == shown.control; });
    // A name not in the spec is reported in the list rather than thrown, so the other texts are
    // still checked.
    if (c == spec.controls.end()) {
      missing.push_back(std::string(shown.control) + ": no such control");
      continue;
    }
    TextLook look;
    look.bold = c->bold;
    look.fontSize = c->fontSize;
    // Only a button's words are drawn with shortcut handling.
    look.shortcut = c->kind == platform::ControlKind::Button;
    // A label's COLORREF 0x00BBGGRR; a button's text is black.
    if (!look.shortcut) look.color = (c->color & 0xFF) << 16 | (c->color & 0xFF00) | (c->color >> 16 & 0xFF);
    // Applied after the label colour, so a disabled button's black becomes the toolkit's inactive
    // shade of black.
    if (shown.disabled) look.color = InactiveColor(look.color);
    for (const std::string& word :
         MissingWords(image, {c->x, c->y, c->width, c->height}, shown.text, look, shown.backdrop))
      missing.push_back(c->name + ": " + word);
  }
  return missing;
}

// The returned check holds spec and missing by reference, so both must outlive every call of it.
// Each call overwrites missing with that look's result.
std::function<bool(const Image&)> ShowsTexts(const platform::FormSpec& spec, std::vector<ShownText> texts,
                                             std::vector<std::string>& missing) {
  return [&spec, texts = std::move(texts), &missing](const Image& image) {
    missing = MissingTexts(image, spec, texts);
    return missing.empty();
  };
}

// Joins with "; " between items, e.g. {"a", "b"} gives "a; b"; an empty list gives an empty line.
std::string Listed(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) line += (line.empty() ? "" : "; ") + item;
  return line;
}

BmpPicture ReadBmpPicture(const std::string& path) {
  Fl_BMP_Image bmp(path.c_str());
  BmpPicture p;
  p.width = bmp.w();
  p.height = bmp.h();
  const int d = bmp.d();
  // Too few channels or no data leaves rgb empty while the size is still set; callers test
  // rgb.empty().
  if (p.width <= 0 || d < 3 || bmp.count() < 1) return p;
  const auto* data = reinterpret_cast<const unsigned char*>(bmp.data()[0]);
  // An ld of 0 means rows are packed at width*d bytes; otherwise rows are ld bytes apart.
  const int ld = bmp.ld() ? bmp.ld() : p.width * d;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* px = data + y * ld + x * d;
      // Only the first three bytes of each pixel are read, so with d 4 the fourth byte is dropped.
      p.rgb.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
  return p;
}

// Needs an exact match with no slack; pixels past the image's right or bottom edge are not
// compared.
bool ShowsPictureAt(const Image& image, Rect at, const BmpPicture& picture) {
  if (picture.rgb.empty()) return false;
  for (int y = 0; y < picture.height && at.y + y < image.height; ++y)
    for (int x = 0; x < picture.width && at.x + x < image.width; ++x)
      if (image.At(at.x + x, at.y + y) != picture.rgb[size_t(y) * size_t(picture.width) + size_t(x)]) return false;
  return true;
}

bool ShowsPictureWithin(const Image& image, Rect region, const BmpPicture& picture) {
  if (picture.rgb.empty()) return false;
  const int bottom = std::min(image.height, region.y + region.height);
  const int right = std::min(image.width, region.x + region.width);
  for (int oy = region.y; oy + picture.height <= bottom; ++oy)
    for (int ox = region.x; ox + picture.width <= right; ++ox)
      if (ShowsPictureAt(image, {ox, oy, picture.width, picture.height}, picture)) return true;
  return false;
}

CaptionSize MeasureCaption(const std::string& text, bool bold, int fontSize, int wrapWidth) {
  CaptionSize size;
  // fl_measure takes the wrap width in (0 for one line) and writes back the width and height the
  // text needs.
  size.width = wrapWidth;
  platform::RunOnWindowThread([&] {
    fl_font(bold ? FL_HELVETICA_BOLD : FL_HELVETICA, fontSize > 0 ? fontSize : platform::fltk::kFontSize);
    fl_measure(text.c_str(), size.width, size.height, 0);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find_first_of(" \n", at);
      if (end == std::string::npos) end = text.size();
      // Each word is measured on its own, split at space and newline only.
      size.widest = std::max(size.widest, int(fl_width(text.c_str() + at, int(end - at))));
      at = end + 1;
    }
  });
  return size;
}

namespace {

// Black on white in an offscreen picture of the test's own toolkit, on the
// same server as the windows: a pixel's darkness is the letters' cover.
WordInk DrawWord(const std::string& word, const TextLook& look) {
  WordInk ink;
  platform::RunOnWindowThread([&] {
    const Fl_Font font = look.bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
    // The margin keeps letters off the offscreen's edge, so none is clipped before trimming.
    const int size = look.fontSize > 0 ? look.fontSize : platform::fltk::kFontSize, margin = 4;
    fl_font(font, size);
    const int w = int(fl_width(word.c_str())) + 2 * margin, h = fl_height() + 2 * margin;
    // Frees the offscreen on every return path, including the early ones below.
    struct Offscreen {
      Fl_Offscreen id;
      ~Offscreen() {
        if (id) fl_delete_offscreen(id);
      }
    } offscreen{fl_create_offscreen(w, h)};
    // Without an offscreen the ink stays empty, so the word counts as missing.
    if (!offscreen.id) return;
    std::unique_ptr<uchar[]> rgb;
    {
      fl_begin_offscreen(offscreen.id);
      fl_color(FL_WHITE);
      fl_rectf(0, 0, w, h);
      fl_color(FL_BLACK);
      fl_font(font, size);
      // Set only around this draw and reset right after, so other drawing keeps the default.
      fl_draw_shortcut = look.shortcut ? 1 : 0;
      fl_draw(word.c_str(), margin, margin, w - 2 * margin, h - 2 * margin, FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE,
              nullptr, 0);
      fl_draw_shortcut = 0;
      // Read back while the offscreen is current, three bytes per pixel; rgb owns the buffer.
      rgb.reset(fl_read_image(nullptr, 0, 0, w, h));
      fl_end_offscreen();
    }
    if (!rgb) return;
    auto cover = [&](int x, int y) {
      const uchar* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      // Inverts the drawing: white gives cover 0 and black gives 0xFFFFFF; a grey channel of 0x60
      // gives 0x9F.
      return uint32_t(255 - p[0]) << 16 | uint32_t(255 - p[1]) << 8 | uint32_t(255 - p[2]);
    };
    // Starts inverted so the first inked pixel sets all four; right stays -1 if no pixel is inked.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (cover(x, y) != 0) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    // Nothing inked leaves ink empty.
    if (right < 0) return;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) ink.cover.push_back(cover(x, y));
    ink.order.resize(ink.cover.size());
    for (size_t i = 0; i < ink.order.size(); ++i) ink.order[i] = i;
    const auto total = [&](size_t i) {
      return Channel(ink.cover[i], 16) + Channel(ink.cover[i], 8) + Channel(ink.cover[i], 0);
    };
    // Sorts by summed cover, darkest first. The sort is stable, so equal pixels keep row-major
    // order and every run checks in the same order.
    std::stable_sort(ink.order.begin(), ink.order.end(), [&](size_t a, size_t b) { return total(a) > total(b); });
  });
  return ink;
}

// Turns the RGB into a toolkit colour, takes its inactive form and reads that back as RGB, all on
// the window thread.
uint32_t InactiveColor(uint32_t rgb) {
  uchar r = 0, g = 0, b = 0;
  platform::RunOnWindowThread([&] {
    Fl::get_color(fl_inactive(fl_rgb_color(uchar(rgb >> 16), uchar(rgb >> 8), uchar(rgb))), r, g, b);
  });
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

}  // namespace

}  // namespace pvpad::test::x11

#undef None
#undef Status
