/*
 * Loads bitmaps by name, preferring a host override to the built-in resource, and sets them as
 * button glyphs.
 */
#include "windows/WindowPictures.h"

#include <string>

#include "base/ResourceOverrides.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace pvpad {

TBitmap LoadModuleBitmap(std::string_view name) {
  std::string bytes;
  if (auto custom = ResourceOverrides().GetOverride(name)) {
    bytes = std::move(*custom);
  } else {
    const auto builtin = platform::FindBuiltinResource(name);
    bytes.assign(reinterpret_cast<const char*>(builtin.data()), builtin.size());
  }
  // A missing resource or bytes that fail to decode both give an empty bitmap.
  if (bytes.empty()) return {};
  auto bitmap = platform::DecodeBmp(bytes);
  return bitmap ? std::move(*bitmap) : TBitmap{};
}

void SetBitBtnGlyph(platform::ControlSpec& button, std::string_view name) {
  TBitmap glyph = LoadModuleBitmap(name);
  if (glyph.Empty()) {
    // Reset rather than left, so a glyph set earlier does not survive a missing bitmap.
    button.image.reset();
  } else {
    button.image = std::move(glyph);
  }
}

}  // namespace pvpad
