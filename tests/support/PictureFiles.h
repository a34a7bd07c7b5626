#pragma once
// Pictures the library hands out, read without the library's own codec: JPEG
// through libjpeg's decoder, Windows BMP files and Base64 text by readers of
// the tests' own.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace pvpad::test {

// Pixels as COLORREF 0x00BBGGRR, rows top to bottom.
struct TDecodedPicture {
  int width = 0, height = 0;
  int components = 3;  // of a JPEG file
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

namespace picture_detail {
struct JpegJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
[[noreturn]] inline void JumpOut(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegJump*>(cinfo->err)->jump, 1); }
inline uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}
// Only plain data lives between setjmp and a jump.
inline bool DecodeJpegRows(const std::string& file, int* width, int* height, int* components,
                           std::vector<uint8_t>* bgr) {
  jpeg_decompress_struct cinfo;
  JpegJump error;
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JumpOut;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), (unsigned long)file.size());
  jpeg_read_header(&cinfo, TRUE);
  *components = cinfo.num_components;
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  *width = int(cinfo.output_width);
  *height = int(cinfo.output_height);
  bgr->resize(size_t(*width) * 3 * size_t(*height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = bgr->data() + size_t(cinfo.output_scanline) * size_t(*width) * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}
}  // namespace picture_detail

inline std::optional<TDecodedPicture> DecodeJpegFile(const std::string& file) {
  TDecodedPicture out;
  std::vector<uint8_t> bgr;
  if (!picture_detail::DecodeJpegRows(file, &out.width, &out.height, &out.components, &bgr)) return std::nullopt;
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = uint32_t(bgr[3 * i + 2]) | uint32_t(bgr[3 * i + 1]) << 8 | uint32_t(bgr[3 * i]) << 16;
  return out;
}

// An uncompressed 24- or 32-bit bottom-up Windows bitmap file whose header
// fields agree with its size; none otherwise.
inline std::optional<TDecodedPicture> DecodeBmpFile(const std::string& file) {
  using picture_detail::Le;
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const uint32_t offBits = Le(file, 10, 4), infoSize = Le(file, 14, 4);
  const int32_t width = int32_t(Le(file, 18, 4)), height = int32_t(Le(file, 22, 4));
  const uint32_t planes = Le(file, 26, 2), bpp = Le(file, 28, 2), compression = Le(file, 30, 4);
  if (Le(file, 2, 4) != file.size() || infoSize != 40 || planes != 1 || compression != 0) return std::nullopt;
  if ((bpp != 24 && bpp != 32) || width <= 0 || height <= 0) return std::nullopt;
  const size_t stride = (size_t(width) * bpp / 8 + 3) / 4 * 4;
  if (Le(file, 34, 4) != stride * size_t(height) || offBits + stride * size_t(height) != file.size()) return std::nullopt;
  TDecodedPicture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const size_t row = offBits + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const size_t at = row + size_t(x) * (bpp / 8);
      out.pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(uint8_t(file[at + 2])) |
                                                          uint32_t(uint8_t(file[at + 1])) << 8 |
                                                          uint32_t(uint8_t(file[at])) << 16;
    }
  }
  return out;
}

// RFC 4648 Base64 with padding; none for a character outside the alphabet or
// a length that is no multiple of 4.
inline std::optional<std::string> DecodeBase64Text(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      size_t v = 0;
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else {
        v = alphabet.find(c);
        if (v == std::string::npos || pad > 0) return std::nullopt;
      }
      group = group << 6 | uint32_t(v);
    }
    out += char(group >> 16);
    if (pad < 2) out += char((group >> 8) & 0xFF);
    if (pad < 1) out += char(group & 0xFF);
  }
  return out;
}

// Luminance as the read-outs weigh it.
inline double Luminance(uint32_t c) {
  return 0.299 * double(c & 0xFF) + 0.587 * double((c >> 8) & 0xFF) + 0.114 * double((c >> 16) & 0xFF);
}

}  // namespace pvpad::test
