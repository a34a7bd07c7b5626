#pragma once
// Picture files in memory: JPEG through libjpeg-turbo, Windows BMP written and
// read by us. Bytes are held in a std::string.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"

namespace pvpad::platform {

// JPEG of a non-empty bitmap: libjpeg's defaults at quality 75, fed B,G,R rows.
// Throws std::invalid_argument for an empty bitmap, std::runtime_error with
// libjpeg's message when it fails.
std::string EncodeJpeg(const TBitmap& image);

// A Windows bitmap file at the bitmap's own depth (1, 24 or 32 bits), rows
// bottom-up, BI_RGB; a 1-bit file carries the palette black, white.
// Throws std::invalid_argument for an empty bitmap.
std::string EncodeBmp(const TBitmap& image);

// Reads an uncompressed Windows bitmap file of 1, 24 or 32 bits (bottom-up
// or top-down); none for anything else or a file shorter than it claims.
std::optional<TBitmap> DecodeBmp(std::string_view file);

// The read-outs' encoder: format 0 JPEG, 1 BMP; none for any other format.
std::optional<std::string> BitmapToStream(int format, const TBitmap& image);

}  // namespace pvpad::platform
