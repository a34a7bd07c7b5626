// Draws the windows' built-in pictures from shapes and writes each as a
// Windows bitmap file into the output folder:
//   pvpad_winpics OUTPUT_DIR
// Nothing is read: every picture is made here, the same bytes on every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Bitmap.h"
#include "platform/ImageCodec.h"

namespace {

using pvpad::TBitmap;

// Red is in the low byte and blue in bits 16-23. For example Rgb(18, 52, 96) is 0x603412.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kNavy = Rgb(18, 52, 96);
constexpr uint32_t kBlue = Rgb(40, 110, 190);
constexpr uint32_t kSky = Rgb(120, 175, 230);
constexpr uint32_t kPale = Rgb(236, 241, 247);
constexpr uint32_t kGrey = Rgb(120, 124, 130);
constexpr uint32_t kDark = Rgb(54, 56, 60);
constexpr uint32_t kScreen = Rgb(196, 214, 190);
constexpr uint32_t kOrange = Rgb(240, 140, 30);
constexpr uint32_t kGreen = Rgb(60, 170, 80);
constexpr uint32_t kRed = Rgb(200, 40, 40);

// Each channel is interpolated linearly and rounded. t = 0 gives a and t = 1 gives b. Mix(kNavy,
// kBlue, 0.9) gives (38, 104, 181): for red, 18 * 0.1 + 40 * 0.9 = 37.8, which rounds to 38.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int shift) {
    const double x = double((a >> shift) & 0xFF) * (1 - t) + double((b >> shift) & 0xFF) * t;
    return uint32_t(std::lround(x)) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

// A zero or negative w or h draws nothing.
void Fill(TBitmap& b, int x0, int y0, int w, int h, uint32_t c) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) b.SetPixel(x, y, c);
}

// Tests every pixel of the whole bitmap, so each shape costs width × height tests whatever its
// size. Shapes drawn later overwrite earlier ones, so call order is layer order.
void ForEach(TBitmap& b, const std::function<bool(int, int)>& inside, uint32_t c) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (inside(x, y)) b.SetPixel(x, y, c);
}

// The pixel is clamped into the rectangle shrunk by r and kept when it lies within r of that
// point. Away from the corners it clamps to itself, at distance 0. With x0 = y0 = 0 and r = 7,
// pixel (0, 0) clamps to (7, 7); 98 > 49, so it is cut off.
void RoundRect(TBitmap& b, int x0, int y0, int w, int h, int r, uint32_t c) {
  ForEach(
      b,
      [&](int x, int y) {
        if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h) return false;
        const int cx = x < x0 + r ? x0 + r : (x >= x0 + w - r ? x0 + w - r - 1 : x);
        const int cy = y < y0 + r ? y0 + r : (y >= y0 + h - r ? y0 + h - r - 1 : y);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      },
      c);
}

// Pixels are tested at integer coordinates, so a centre of 16.5 spreads the disc evenly over
// columns 16 and 17.
void Disc(TBitmap& b, double cx, double cy, double r, uint32_t c) {
  ForEach(b, [&](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c);
}

// Keeps the band from r - width to r. With r = 13 and width 2, that is distances 11 to 13.
void Ring(TBitmap& b, double cx, double cy, double r, double width, uint32_t c) {
  ForEach(
      b,
      [&](int x, int y) {
        const double d = std::hypot(x - cx, y - cy);
        return d <= r && d >= r - width;
      },
      c);
}

// A thick line from (x0, y0) to (x1, y1).
void Stroke(TBitmap& b, double x0, double y0, double x1, double y1, double width, uint32_t c) {
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  ForEach(
      b,
      [&](int x, int y) {
        // t projects the pixel onto the segment and is clamped to [0, 1], so both ends get round
        // caps. A zero-length segment draws a disc around its start.
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2;
      },
      c);
}

void HorizontalGradient(TBitmap& b, uint32_t from, uint32_t to) {
  for (int x = 0; x < b.Width(); ++x) {
    // Column 0 is exactly `from` and the last column exactly `to`. A one-column bitmap gets
    // `from`.
    const uint32_t c = Mix(from, to, b.Width() > 1 ? double(x) / (b.Width() - 1) : 0);
    for (int y = 0; y < b.Height(); ++y) b.SetPixel(x, y, c);
  }
}

// The mark: a round blue badge with a pen stroke across it.
TBitmap Logo() {
  TBitmap b(70, 33, 24);
  Fill(b, 0, 0, 70, 33, kNavy);
  Disc(b, 16.5, 16.5, 13, kBlue);
  Ring(b, 16.5, 16.5, 13, 2, kSky);
  Stroke(b, 9, 22, 24, 10, 3, kWhite);
  // Drawn after the stroke, at the stroke's start (9, 22), so the orange tip stays on top.
  Disc(b, 9, 22, 2.2, kOrange);
  // Three bars of a wordmark.
  Fill(b, 35, 10, 28, 3, kWhite);
  Fill(b, 35, 16, 22, 3, kSky);
  Fill(b, 35, 22, 25, 3, kSky);
  return b;
}

TBitmap Header() {
  TBitmap b(234, 35, 24);
  HorizontalGradient(b, kNavy, kBlue);
  // The sky line takes the bottom rows, 33 and 34.
  Fill(b, 0, 33, 234, 2, kSky);
  return b;
}

TBitmap CloseBox(bool hover) {
  TBitmap b(28, 33, 24);
  Fill(b, 0, 0, 28, 33, hover ? kRed : Mix(kNavy, kBlue, 0.9));
  // The sky line takes rows 31-32 here, the last two of 33.
  Fill(b, 0, 33 - 2, 28, 2, kSky);
  // Two crossing strokes form the X.
  Stroke(b, 8, 10, 20, 22, 2.5, kWhite);
  Stroke(b, 20, 10, 8, 22, 2.5, kWhite);
  return b;
}

// A signature pad seen from above, with its left button and a stylus.
void Pad(TBitmap& b, int x0, int y0, bool display) {
  // An 86 × 58 body with a 4-pixel rim. The screen starts 18 pixels in, which leaves room on the
  // left for the button disc, centred at half the height (29).
  RoundRect(b, x0, y0, 86, 58, 7, kDark);
  RoundRect(b, x0 + 4, y0 + 4, 78, 50, 4, kGrey);
  Fill(b, x0 + 18, y0 + 8, 60, 42, display ? kScreen : Mix(kGrey, kWhite, 0.6));
  Disc(b, x0 + 10, y0 + 29, 4, kDark);
}

TBitmap Neutral() {
  TBitmap b(117, 96, 24);
  Fill(b, 0, 0, 117, 96, kPale);
  Pad(b, 15, 19, false);
  // Lies across the screen, which spans x 33-92 and y 27-68.
  Stroke(b, 60, 36, 92, 66, 3, kNavy);
  return b;
}

TBitmap Left() {
  TBitmap b(112, 95, 24);
  Fill(b, 0, 0, 112, 95, kPale);
  // A 3-pixel sky band down the left edge.
  Fill(b, 0, 0, 3, 95, kSky);
  return b;
}

// The countdown: five segments round the pressed button.
void Countdown(TBitmap& b, double cx, double cy, uint32_t lit) {
  for (int i = 0; i < 5; ++i) {
    // Each segment spans a fifth of a turn minus a 0.12 rad gap at each end. The first starts at
    // the top, and with y pointing down the segments run clockwise.
    const double a0 = -M_PI / 2 + i * 2 * M_PI / 5 + 0.12, a1 = a0 + 2 * M_PI / 5 - 0.24;
    ForEach(
        b,
        [&](int x, int y) {
          const double d = std::hypot(x - cx, y - cy);
          if (d < 11 || d > 16) return false;
          double a = std::atan2(y - cy, x - cx);
          while (a < a0) a += 2 * M_PI;
          return a <= a1;
        },
        i < 3 ? lit : Mix(lit, kWhite, 0.6));
  }
}

TBitmap Serial() {
  TBitmap b(117, 96, 24);
  Fill(b, 0, 0, 117, 96, kPale);
  Pad(b, 22, 19, false);
  // (32, 48) is the button of the pad drawn at (22, 19). The countdown's inner radius of 11 clears
  // this 5-pixel disc.
  Disc(b, 32, 48, 5, kOrange);
  Countdown(b, 32, 48, kOrange);
  return b;
}

TBitmap Hid() {
  TBitmap b(117, 96, 24);
  Fill(b, 0, 0, 117, 96, kPale);
  Pad(b, 15, 19, true);
  // The display's "sync" button and the arrows of a synchronisation.
  RoundRect(b, 48, 38, 34, 18, 4, kGreen);
  Ring(b, 65, 47, 7, 2, kWhite);
  // The green patch covers part of the ring's top (rows 40-42 near x 65), which opens a gap in the
  // ring.
  Fill(b, 63, 38, 5, 4, kGreen);
  return b;
}

// The configuration window: white, a navy header with the close box's
// place, a pale band under the settings, a navy corner behind the version.
TBitmap ConfigBackground() {
  TBitmap b(451, 248, 24);
  Fill(b, 0, 0, 451, 248, kWhite);
  // The gradient covers the whole picture, and the white fill below leaves it only in the top 33
  // rows. The sky line at rows 31-32 then overlaps the header's bottom.
  HorizontalGradient(b, kNavy, kBlue);
  Fill(b, 0, 33, 451, 215, kWhite);
  Fill(b, 0, 31, 451, 2, kSky);
  Fill(b, 353, 170, 98, 26, kNavy);
  Fill(b, 0, 221, 451, 27, kPale);
  Fill(b, 0, 221, 451, 1, kSky);
  // The mark on the left of the header.
  Disc(b, 17, 16.5, 12, kBlue);
  Ring(b, 17, 16.5, 12, 2, kSky);
  Stroke(b, 10, 22, 24, 11, 3, kWhite);
  return b;
}

// The start page's picture: the pad on the left, the settings on the right.
TBitmap ConfigSettings() {
  TBitmap b(449, 137, 24);
  Fill(b, 0, 0, 449, 137, kWhite);
  // A pale rounded panel on the right half, marked by a sky bar along its left edge.
  RoundRect(b, 222, 10, 224, 120, 6, kPale);
  Fill(b, 222, 10, 3, 120, kSky);
  Pad(b, 66, 72, false);
  // Lies within the pad's screen, which spans x 84-143 and y 80-121.
  Stroke(b, 112, 90, 140, 118, 3, kNavy);
  return b;
}

TBitmap ConfigStatus() {
  TBitmap b(451, 38, 24);
  Fill(b, 0, 0, 451, 38, kPale);
  Fill(b, 0, 0, 451, 1, kSky);
  Fill(b, 0, 37, 451, 1, kSky);
  return b;
}

// The test area: white with a faint signing line.
TBitmap ConfigTestArea() {
  TBitmap b(218, 80, 24);
  Fill(b, 0, 0, 218, 80, kWhite);
  Fill(b, 12, 62, 194, 1, kSky);
  // Two short strokes cross to form a small x above the left end of the line at row 62.
  Stroke(b, 12, 52, 20, 60, 1.5, kSky);
  Stroke(b, 20, 52, 12, 60, 1.5, kSky);
  return b;
}

bool Write(const std::string& folder, const std::string& name, const TBitmap& image) {
  const std::string bytes = pvpad::platform::EncodeBmp(image);
  // Writes folder/name.bmp, replacing any old file. The folder is not created: if the file cannot
  // be opened, write does nothing and false is returned.
  std::ofstream out(folder + "/" + name + ".bmp", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

// The configuration wizard's pictures. The background's bottom bar is navy
// behind the version and pale at the right, where the link and its logo lie.
TBitmap WizardBackground() {
  TBitmap b(561, 308, 24);
  Fill(b, 0, 0, 561, 308, kWhite);
  // The gradient is drawn into a separate 33-row bitmap and copied in, because HorizontalGradient
  // paints every row of its target.
  TBitmap bar(561, 33, 24);
  HorizontalGradient(bar, kNavy, kBlue);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 561; ++x) b.SetPixel(x, y, bar.Pixel(x, y));
  Fill(b, 0, 33, 561, 2, kSky);
  Fill(b, 363, 35, 198, 221, kPale);
  // The bottom bar is navy from x 0 and pale from x 356, split by a 2-pixel sky line.
  Fill(b, 0, 286, 561, 22, kNavy);
  Fill(b, 356, 286, 205, 22, kPale);
  Fill(b, 356, 286, 2, 22, kSky);
  return b;
}

TBitmap WizardIntro() {
  TBitmap b(363, 231, 24);
  Fill(b, 0, 0, 363, 231, kPale);
  // Rings of radius 60, 85 and 110 fade from sky towards pale (t = 0, 0.3, 0.6). The outer ring's
  // parts beyond the picture are never visited.
  for (int i = 0; i < 3; ++i) Ring(b, 181.5, 115.5, 60.0 + 25 * i, 2, Mix(kSky, kPale, 0.3 * i));
  // The 86 × 58 pad at (138, 86) is centred near the picture's centre.
  Pad(b, 138, 86, true);
  Stroke(b, 190, 100, 250, 160, 4, kNavy);
  Disc(b, 250, 160, 3, kOrange);
  return b;
}

TBitmap WizardClose(bool hover) {
  TBitmap b(22, 20, 24);
  // Like CloseBox but smaller and without the sky line.
  Fill(b, 0, 0, 22, 20, hover ? kRed : Mix(kNavy, kBlue, 0.9));
  Stroke(b, 6, 5, 16, 15, 2.2, kWhite);
  Stroke(b, 16, 5, 6, 15, 2.2, kWhite);
  return b;
}

// The glyphs of the pad list: at most 37 x 32, clear of the text at 40.
TBitmap GlyphSerial(bool secondGeneration) {
  TBitmap b(34, 32, 24);
  Fill(b, 0, 0, 34, 32, kWhite);
  RoundRect(b, 1, 6, 32, 22, 3, kDark);
  Fill(b, 8, 9, 22, 16, secondGeneration ? kScreen : Mix(kGrey, kWhite, 0.6));
  Disc(b, 4.5, 17, 2, kOrange);
  // The round caps reach past row 31, but only pixels inside the bitmap are tested.
  Stroke(b, 16, 28, 16, 32, 2, kGrey);  // the cable
  if (secondGeneration) Fill(b, 11, 12, 10, 2, kDark);
  return b;
}

// The body and face colours are parameters, so three tablet glyphs share this drawing.
TBitmap GlyphTablet(uint32_t body, uint32_t face) {
  TBitmap b(34, 32, 24);
  Fill(b, 0, 0, 34, 32, kWhite);
  RoundRect(b, 1, 4, 32, 24, 3, body);
  Fill(b, 4, 7, 26, 18, face);
  Stroke(b, 12, 20, 26, 9, 2, kNavy);
  return b;
}

TBitmap GlyphTabletPC() {
  TBitmap b(34, 32, 24);
  Fill(b, 0, 0, 34, 32, kWhite);
  Fill(b, 3, 2, 28, 20, kDark);
  Fill(b, 5, 4, 24, 16, kSky);
  Fill(b, 0, 23, 34, 5, kGrey);
  Stroke(b, 10, 16, 24, 7, 2, kNavy);
  return b;
}

TBitmap GlyphHid() {
  TBitmap b(34, 32, 24);
  Fill(b, 0, 0, 34, 32, kWhite);
  RoundRect(b, 1, 5, 32, 23, 3, kDark);
  Fill(b, 5, 8, 24, 17, kScreen);
  RoundRect(b, 11, 13, 12, 7, 2, kGreen);
  Fill(b, 15, 28, 4, 4, kGrey);  // the USB plug
  return b;
}

// "Search again": two arrows round.
TBitmap Repeat() {
  TBitmap b(18, 18, 24);
  Fill(b, 0, 0, 18, 18, Rgb(240, 240, 240));
  Ring(b, 9, 9, 7, 2.2, kGreen);
  // The background-grey patch cuts a gap in the ring's top. The two strokes after it draw an
  // arrowhead at that gap.
  Fill(b, 8, 0, 3, 5, Rgb(240, 240, 240));
  Stroke(b, 11, 2, 14, 5, 2, kGreen);
  Stroke(b, 11, 6, 14, 3, 2, kGreen);
  return b;
}

bool WriteWizardPictures(const std::string& folder) {
  // &= instead of && writes every picture even after a failure; the result is false if any write
  // failed.
  bool ok = true;
  ok &= Write(folder, "WizardBackground", WizardBackground());
  ok &= Write(folder, "WizardIntro", WizardIntro());
  ok &= Write(folder, "WizardClose", WizardClose(false));
  ok &= Write(folder, "WizardCloseHover", WizardClose(true));
  ok &= Write(folder, "IDB_V1", GlyphSerial(false));
  ok &= Write(folder, "IDB_V2", GlyphSerial(true));
  ok &= Write(folder, "IDB_WINTAB", GlyphTablet(kDark, kPale));
  ok &= Write(folder, "IDB_TABLETPC", GlyphTabletPC());
  ok &= Write(folder, "IDB_INTERLINK", GlyphTablet(kBlue, kWhite));
  ok &= Write(folder, "IDB_TOPAZ", GlyphTablet(Rgb(30, 30, 30), Rgb(200, 205, 210)));
  ok &= Write(folder, "IDB_HID", GlyphHid());
  ok &= Write(folder, "IDB_2D_REPEAT", Repeat());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pvpad_winpics OUTPUT_DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  // ConfigClose and PadIdClose come from the same CloseBox call, so they get the same bytes. The
  // failure message names the folder, not which file failed.
  bool ok = WriteWizardPictures(folder);
  ok &= Write(folder, "PadIdLogo", Logo());
  ok &= Write(folder, "PadIdHeader", Header());
  ok &= Write(folder, "PadIdClose", CloseBox(false));
  ok &= Write(folder, "PadIdCloseHover", CloseBox(true));
  ok &= Write(folder, "PadIdNeutral", Neutral());
  ok &= Write(folder, "PadIdLeft", Left());
  ok &= Write(folder, "PadIdSerial", Serial());
  ok &= Write(folder, "PadIdHid", Hid());
  ok &= Write(folder, "ConfigBackground", ConfigBackground());
  ok &= Write(folder, "ConfigSettings", ConfigSettings());
  ok &= Write(folder, "ConfigStatus", ConfigStatus());
  ok &= Write(folder, "ConfigClose", CloseBox(false));
  ok &= Write(folder, "ConfigCloseHover", CloseBox(true));
  ok &= Write(folder, "ConfigTestArea", ConfigTestArea());
  if (!ok) std::fprintf(stderr, "pvpad_winpics: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
