#include "FormChecks.h"

#include <algorithm>

#include "platform/UiThread.h"

// The toolkit last: X11's macros (None, Status) would rename names of the
// headers above; they go again at the end for the files compiled after this one.
#include <FL/Fl_BMP_Image.H>
#include <FL/fl_draw.H>

namespace pvpad::test::x11 {

BmpPicture ReadBmpPicture(const std::string& path) {
  Fl_BMP_Image bmp(path.c_str());
  BmpPicture p;
  p.width = bmp.w();
  p.height = bmp.h();
  const int d = bmp.d();
  if (p.width <= 0 || d < 3 || bmp.count() < 1) return p;
  const auto* data = reinterpret_cast<const unsigned char*>(bmp.data()[0]);
  const int ld = bmp.ld() ? bmp.ld() : p.width * d;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* px = data + y * ld + x * d;
      p.rgb.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
  return p;
}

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
  size.width = wrapWidth;
  platform::RunOnWindowThread([&] {
    fl_font(bold ? FL_HELVETICA_BOLD : FL_HELVETICA, fontSize > 0 ? fontSize : 13);
    fl_measure(text.c_str(), size.width, size.height, 0);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find_first_of(" \n", at);
      if (end == std::string::npos) end = text.size();
      size.widest = std::max(size.widest, int(fl_width(text.c_str() + at, int(end - at))));
      at = end + 1;
    }
  });
  return size;
}

}  // namespace pvpad::test::x11

#undef None
#undef Status
