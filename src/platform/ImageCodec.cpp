/*
 * Encodes TBitmap pictures to JPEG through libjpeg and to Windows BMP by hand, and decodes BMP
 * back into a TBitmap. EncodeJpeg builds one row pointer per scanline, expanding 1-bit pictures to
 * B,G,R first, and hands them to CompressRows. There, a libjpeg error longjmps back instead of
 * ending the process. The BMP writer and reader share the little-endian helpers PutLe and GetLe
 * and the two header sizes. BitmapToStream picks an encoder by format number.
 */
#include "platform/ImageCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace pvpad::platform {
namespace {

constexpr int kJpegQuality = 75;

// libjpeg's default error handler ends the process; ours jumps back to the
// caller, which frees what libjpeg made.
struct JpegErrorJump {
  // mgr must stay the first member: libjpeg holds a pointer to it, and JumpOnJpegError casts that
  // pointer back to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnJpegError(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings and trace messages are dropped rather than printed.
void IgnoreJpegMessage(j_common_ptr) {}

// Only trivially destructible objects live between setjmp and a jump.
// `rows` holds one pointer per image row to B,G,R or B,G,R,X pixels.
bool CompressRows(JSAMPROW* rows, int width, int height, bool fourBytes, unsigned char** out,
                  unsigned long* outSize, JpegErrorJump* error) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&error->mgr);
  error->mgr.error_exit = JumpOnJpegError;
  error->mgr.output_message = IgnoreJpegMessage;
  // setjmp returns nonzero when JumpOnJpegError jumps here; cinfo is then destroyed so that
  // libjpeg's memory is released.
  if (setjmp(error->jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // jpeg_mem_dest allocates the output buffer and stores its pointer and length through out and
  // outSize.
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = fourBytes ? 4 : 3;
  cinfo.in_color_space = fourBytes ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines may take fewer rows than offered, so the rest are passed again from
  // next_scanline until every row is written.
  while (cinfo.next_scanline < cinfo.image_height)
    jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

void PutLe(std::string& out, uint32_t value, int bytes) {
  // Lowest byte first: value 0x0102 with 2 bytes appends 0x02, then 0x01.
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// The caller must make sure at + bytes lies within in; DecodeBmp reads its fixed fields only after
// checking that the file holds both headers.
uint32_t GetLe(std::string_view in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  return value;
}

constexpr uint32_t kFileHeaderSize = 14, kInfoHeaderSize = 40;

}  // namespace

std::string EncodeJpeg(const TBitmap& image) {
  if (image.Empty()) throw std::invalid_argument("EncodeJpeg: empty bitmap");
  const int width = image.Width(), height = image.Height();
  // A 32-bit bitmap is fed as B,G,R,X, with the fourth byte ignored; other depths are fed as three
  // bytes per pixel.
  const bool fourBytes = image.BitsPerPixel() == 32;
  std::vector<uint8_t> expanded;  // 1-bit pictures become B,G,R rows
  std::vector<JSAMPROW> rows(static_cast<size_t>(height));
  if (image.BitsPerPixel() == 1) {
    expanded.resize(size_t(width) * 3 * size_t(height));
    for (int y = 0; y < height; ++y) {
      uint8_t* row = expanded.data() + size_t(y) * size_t(width) * 3;
      // A set pixel becomes white (three 0xFF bytes) and a clear one black; for width 4, each
      // expanded row is 12 bytes.
      for (int x = 0; x < width; ++x) std::memset(row + 3 * x, image.Pixel(x, y) ? 0xFF : 0, 3);
      rows[size_t(y)] = row;
    }
  } else {
    // These rows point straight into the bitmap; the cast only matches JSAMPROW's non-const
    // pointer type.
    for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<uint8_t*>(image.Row(y));
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegErrorJump error{};
  const bool ok = CompressRows(rows.data(), width, height, fourBytes, &buffer, &size, &error);
  std::string result;
  if (ok && buffer) result.assign(reinterpret_cast<const char*>(buffer), size);
  // free runs on both paths and does nothing for a null buffer.
  std::free(buffer);  // jpeg_mem_dest's buffer is the caller's to free
  if (!ok) throw std::runtime_error(std::string("EncodeJpeg: ") + error.message);
  return result;
}

std::string EncodeBmp(const TBitmap& image) {
  const int bpp = image.BitsPerPixel();
  if (image.Empty()) throw std::invalid_argument("EncodeBmp: empty bitmap");
  // A 1-bit file has a palette of two four-byte entries, so its pixels start at 14 + 40 + 8 = 62
  // bytes, against 54 for 24 or 32 bits.
  const uint32_t palette = bpp == 1 ? 8 : 0;
  const uint32_t imageSize = uint32_t(image.Stride()) * uint32_t(image.Height());
  const uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + palette;
  std::string out;
  out.reserve(offBits + imageSize);
  out += "BM";
  PutLe(out, offBits + imageSize, 4);  // bfSize
  PutLe(out, 0, 4);                    // bfReserved1, bfReserved2
  PutLe(out, offBits, 4);              // bfOffBits
  PutLe(out, kInfoHeaderSize, 4);      // biSize
  PutLe(out, uint32_t(image.Width()), 4);
  PutLe(out, uint32_t(image.Height()), 4);  // positive: bottom-up rows
  PutLe(out, 1, 2);                         // biPlanes
  PutLe(out, uint32_t(bpp), 2);
  PutLe(out, 0, 4);  // BI_RGB
  PutLe(out, imageSize, 4);
  PutLe(out, 0, 4);  // biXPelsPerMeter
  PutLe(out, 0, 4);  // biYPelsPerMeter
  // biClrUsed counts the two palette entries of a 1-bit file and is zero otherwise.
  PutLe(out, bpp == 1 ? 2 : 0, 4);
  PutLe(out, 0, 4);  // biClrImportant
  if (bpp == 1) {
    PutLe(out, 0x00000000, 4);  // index 0 black
    PutLe(out, 0x00FFFFFF, 4);  // index 1 white
  }
  // The last bitmap row is written first, as the positive height requires; each row is written
  // with its full stride, padding included.
  for (int y = image.Height() - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(image.Row(y)), size_t(image.Stride()));
  return out;
}

std::optional<TBitmap> DecodeBmp(std::string_view file) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize || file.substr(0, 2) != "BM") return std::nullopt;
  const uint32_t offBits = GetLe(file, 10, 4);
  const uint32_t infoSize = GetLe(file, 14, 4);
  const int32_t width = int32_t(GetLe(file, 18, 4));
  const int32_t rawHeight = int32_t(GetLe(file, 22, 4));
  const uint32_t planes = GetLe(file, 26, 2), bpp = GetLe(file, 28, 2), compression = GetLe(file, 30, 4);
  // A larger info header is accepted; only its first 40 bytes are read, and a 1-bit palette is
  // looked for right after it.
  if (infoSize < kInfoHeaderSize || planes != 1 || compression != 0) return std::nullopt;
  if (bpp != 1 && bpp != 24 && bpp != 32) return std::nullopt;
  // INT32_MIN is refused because negating it below would overflow.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return std::nullopt;
  const bool bottomUp = rawHeight > 0;
  const int32_t height = bottomUp ? rawHeight : -rawHeight;
  bool invert = false;  // a 1-bit palette whose index 0 is the light colour
  if (bpp == 1) {
    const size_t paletteAt = kFileHeaderSize + infoSize;
    if (paletteAt + 8 > file.size()) return std::nullopt;
    // A colour counts as light when B+G+R is at least 383 of 765. With the palette white, black,
    // the bits are inverted so that a set bit means white, as EncodeBmp writes it.
    auto light = [](uint32_t quad) { return int(quad & 0xFF) + int((quad >> 8) & 0xFF) + int((quad >> 16) & 0xFF) >= 383; };
    invert = light(GetLe(file, paletteAt, 4)) && !light(GetLe(file, paletteAt + 4, 4));
  }
  // The rows must be in the file before anything is allocated: a header may
  // promise far more than the file holds.
  const uint64_t rowBytes = ((uint64_t(width) * bpp + 31) / 32) * 4;
  // Rows are padded to four bytes: width 10 at 24 bits gives (240+31)/32*4 = 32 bytes. Dividing
  // rather than multiplying keeps the check from overflowing, and rowBytes is never zero because
  // width is positive.
  if (offBits > file.size() || (file.size() - offBits) / rowBytes < uint64_t(height)) return std::nullopt;
  std::optional<TBitmap> image;
  try {
    image.emplace(width, height, int(bpp));
  } catch (const std::exception&) {
    return std::nullopt;  // larger than any picture we hold
  }
  const size_t stride = size_t(image->Stride());
  // The file's row size must equal the bitmap's stride, because each row is copied whole by a
  // single memcpy.
  if (stride != rowBytes) return std::nullopt;
  for (int32_t y = 0; y < height; ++y) {
    // A bottom-up file stores the last row first, so bitmap row y comes from file row height-1-y.
    const size_t at = offBits + size_t(bottomUp ? height - 1 - y : y) * stride;
    uint8_t* row = image->Row(y);
    std::memcpy(row, file.data() + at, stride);
    if (invert)
      for (size_t i = 0; i < stride; ++i) row[i] = uint8_t(~row[i]);
  }
  return image;
}

std::optional<std::string> BitmapToStream(int format, const TBitmap& image) {
  // Encoder exceptions, such as the one for an empty bitmap, propagate; only an unknown format
  // gives none.
  switch (format) {
    case 0: return EncodeJpeg(image);
    case 1: return EncodeBmp(image);
    default: return std::nullopt;
  }
}

}  // namespace pvpad::platform
