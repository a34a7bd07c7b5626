// Makes the serial pads' built-in 8x8 font (2048 bytes, the 256 codes of code
// page 437 in code order) from PSF1 console fonts with a Unicode table: each
// code takes the glyph of its character in the first font that has one; codes
// found in none stay blank.
//   pvpad_lcdfont OUTPUT FONT.psf.gz [FONT.psf.gz ...]
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 with its graphic characters in 01-1F and 7F.
constexpr std::array<uint16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// glyphs holds 8 row bytes per glyph in font order, and byChar maps a Unicode value to a glyph
// index.
struct Psf {
  std::vector<std::array<uint8_t, 8>> glyphs;
  std::map<uint32_t, size_t> byChar;
};

// Appends the decompressed bytes to data. gzread returns 0 at the end and a negative value on
// error, so the read counts as good only when the loop ended on 0.
bool ReadGz(const char* path, std::string& data) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.append(buf, size_t(n));
  const bool ok = n == 0;
  gzclose(f);
  return ok;
}

bool LoadPsf1(const char* path, Psf& psf) {
  std::string d;
  // Files shorter than the 4-byte header are refused before any indexing. The header is two marker
  // bytes, a mode byte and a height byte.
  if (!ReadGz(path, d) || d.size() < 4 || uint8_t(d[0]) != 0x36 || uint8_t(d[1]) != 0x04) return false;
  const uint8_t mode = uint8_t(d[2]), height = uint8_t(d[3]);
  // Mode bit 0 selects 512 glyphs; otherwise there are 256.
  const size_t count = (mode & 1) ? 512 : 256;
  // Requires 8 rows of one byte each, so glyph i starts at 4 + i*8. Also requires mode bit 1 (a
  // Unicode table) and enough bytes for every glyph. For example, with 256 glyphs the table starts
  // at byte 2052.
  if (height != 8 || !(mode & 2) || d.size() < 4 + count * 8) return false;
  for (size_t i = 0; i < count; ++i) {
    std::array<uint8_t, 8> g{};
    for (size_t r = 0; r < 8; ++r) g[r] = uint8_t(d[4 + i * 8 + r]);
    psf.glyphs.push_back(g);
  }
  // The table is read as 16-bit little-endian values. Each glyph's list ends with 0xFFFF, which
  // moves on to the next glyph. Reading stops at the data's end or after the last glyph, and a
  // lone trailing byte is ignored.
  size_t at = 4 + count * 8, glyph = 0;
  bool sequence = false;
  while (at + 2 <= d.size() && glyph < count) {
    const uint16_t u = uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8));
    at += 2;
    if (u == 0xFFFF) {
      ++glyph;
      sequence = false;
    } else if (u == 0xFFFE) {
      // Everything from 0xFFFE up to the next 0xFFFF is skipped.
      sequence = true;  // combining sequences name no single character
    } else if (!sequence) {
      // emplace keeps the first glyph listed for a character, so later glyphs naming the same
      // character are ignored.
      psf.byChar.emplace(u, glyph);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT FONT.psf.gz...\n", argv[0]);
    return 2;
  }
  std::vector<Psf> fonts;
  for (int i = 2; i < argc; ++i) {
    Psf psf;
    if (!LoadPsf1(argv[i], psf)) {
      std::fprintf(stderr, "pvpad_lcdfont: %s is no 8-line PSF1 font with a Unicode table\n", argv[i]);
      return 1;
    }
    fonts.push_back(std::move(psf));
  }
  // 256 codes × 8 rows, all zero, so a code that no font covers stays blank.
  std::string out(2048, '\0');
  for (size_t code = 0; code < 256; ++code) {
    std::vector<uint32_t> chars{kCp437[code]};
    // Fonts name the two triangles by their larger forms too.
    if (code == 0x10) chars.push_back(0x25B6);
    if (code == 0x11) chars.push_back(0x25C0);
    bool found = false;
    for (const Psf& psf : fonts) {
      for (uint32_t c : chars) {
        auto it = psf.byChar.find(c);
        // Code 0 is never filled, even if a font maps its table entry.
        if (code == 0 || it == psf.byChar.end()) continue;
        // Row r of a code lands at byte code*8 + r.
        for (size_t r = 0; r < 8; ++r) out[code * 8 + r] = char(psf.glyphs[it->second][r]);
        found = true;
        break;
      }
      // Fonts are tried in argument order, and within a font the table's character comes before
      // the extra form. So the first font holding any candidate supplies the glyph.
      if (found) break;
    }
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(out.data(), std::streamsize(out.size()));
  // The stream state is false when opening or writing failed.
  return file ? 0 : 1;
}
