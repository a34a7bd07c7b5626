// Makes the colour pads' built-in default pictures as 16-bit run-length image
// streams (header: mode 1 opaque or 2 transparent, width, height, 16[,
// transparent code]; items: a code, or CAFE, count, code):
//   IDR_BACKGROUND_TINZELPAD, IDR_FOREGROUND_TINZELPAD_EN   640 x 310
//   IDR_BACKGROUND_PUREVON, IDR_FOREGROUND_PUREVON_EN       480 x 272
// Backgrounds are opaque: a light field, a frame and a signature line.
// Foregrounds are transparent (code 0x0001) around "Please sign here" drawn
// in the serial pads' 8x8 font.
//   pvpad_padpictures OUTPUT_FOLDER FONT8x8.bin
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Starts a run item. A single pixel with this value is still written as a run, so that a reader
// does not take it for a marker.
constexpr uint16_t kRunMark = 0xCAFE;
// Also written as the header's fifth word in transparent pictures.
constexpr uint16_t kTransparent = 0x0001;

// Packs the channels into 16 bits: blue in the top 5, green in the middle 6, red in the low 5. For
// example, Code(0xF4,0xF6,0xFA) = 0xF800 | 0x07A0 | 0x1E = 0xFFBE.
uint16_t Code(unsigned r, unsigned g, unsigned b) { return uint16_t(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3)); }

// Codes are stored row by row at y*width + x. Set ignores points outside the picture, so
// rectangles may cross the edges.
struct Picture {
  int width, height;
  std::vector<uint16_t> codes;
  Picture(int w, int h, uint16_t fill) : width(w), height(h), codes(size_t(w) * size_t(h), fill) {}
  void Set(int x, int y, uint16_t code) {
    if (x >= 0 && y >= 0 && x < width && y < height) codes[size_t(y) * size_t(width) + size_t(x)] = code;
  }
  // Fills the half-open area from x0 to x1-1 and y0 to y1-1.
  void Rect(int x0, int y0, int x1, int y1, uint16_t code) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, code);
  }
};

// The signature line's height in a picture.
int LineY(int height) { return height * 3 / 4; }

Picture Background(int w, int h) {
  Picture p(w, h, Code(0xF4, 0xF6, 0xFA));
  const uint16_t frame = Code(0x50, 0x5A, 0x6E);
  p.Rect(0, 0, w, 3, frame);
  p.Rect(0, h - 3, w, h, frame);
  p.Rect(0, 0, 3, h, frame);
  p.Rect(w - 3, 0, w, h, frame);
  p.Rect(w / 10, LineY(h), w - w / 10, LineY(h) + 2, Code(0x28, 0x30, 0x40));
  return p;
}

// Each set font bit, with the high bit as the leftmost column, becomes a 2 x 2 block, and the text
// ends 8 pixels above the line. For 640 x 310: y0 = 232 - 16 - 8 = 208, and the 16 characters span
// x 64 to 319. The font is indexed up to 255*8 + 7, which is why main requires 2048 bytes.
Picture Foreground(int w, int h, const std::vector<uint8_t>& font) {
  Picture p(w, h, kTransparent);
  const std::string text = "Please sign here";
  const int scale = 2;
  const uint16_t ink = Code(0x10, 0x30, 0x90);
  const int x0 = w / 10, y0 = LineY(h) - 8 * scale - 8;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    for (int row = 0; row < 8; ++row) {
      const uint8_t bits = font[size_t(c) * 8 + size_t(row)];
      for (int col = 0; col < 8; ++col)
        if (bits & (0x80 >> col))
          p.Rect(x0 + int(i) * 8 * scale + col * scale, y0 + row * scale, x0 + int(i) * 8 * scale + (col + 1) * scale,
                 y0 + (row + 1) * scale, ink);
    }
  }
  return p;
}

// All words are written low byte first: mode, width, height, 16, then for transparent pictures the
// transparent code.
std::vector<uint8_t> Encode(const Picture& p, bool transparent) {
  std::vector<uint8_t> out;
  const auto put = [&](uint16_t w) {
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(w >> 8));
  };
  put(transparent ? 2 : 1);
  put(uint16_t(p.width));
  put(uint16_t(p.height));
  put(16);
  if (transparent) put(kTransparent);
  for (size_t i = 0; i < p.codes.size();) {
    size_t n = 1;
    while (i + n < p.codes.size() && p.codes[i + n] == p.codes[i] && n < 65535) ++n;
    // A run of three or more costs no more as three words (marker, count, code) than as literals;
    // shorter runs stay literal. For example, A A B is written as A, A, then B.
    if (n >= 3 || p.codes[i] == kRunMark) {
      put(kRunMark);
      put(uint16_t(n));
      put(p.codes[i]);
    } else {
      for (size_t k = 0; k < n; ++k) put(p.codes[i]);
    }
    i += n;
  }
  return out;
}

// The result is false when opening or writing failed.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER FONT8x8.bin\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 256 codes × 8 rows, the layout Foreground indexes.
  if (font.size() != 2048) {
    std::fprintf(stderr, "%s: the font must hold 2048 bytes\n", argv[2]);
    return 1;
  }
  const std::string folder = argv[1];
  // && stops at the first failed write, so the later files are then not written.
  const bool ok = Write(folder + "/IDR_BACKGROUND_TINZELPAD.img", Encode(Background(640, 310), false)) &&
                  Write(folder + "/IDR_FOREGROUND_TINZELPAD_EN.img", Encode(Foreground(640, 310, font), true)) &&
                  Write(folder + "/IDR_BACKGROUND_PUREVON.img", Encode(Background(480, 272), false)) &&
                  Write(folder + "/IDR_FOREGROUND_PUREVON_EN.img", Encode(Foreground(480, 272, font), true));
  if (!ok) std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
