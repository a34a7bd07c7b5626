/*
 * Holds what a capture shows on a monochrome display: saved text rows, a fixed sign image, an
 * optional extra sign image in either buffer layout, and the default-picture switches. The setters
 * bound the host's sizes before allocating anything. Clone and AssignTo make a deep copy that also
 * clones the extra image. Clear resets everything to an empty screen with the default picture
 * fully on.
 */
#include "devices/display/LcdHlData.h"

#include <algorithm>
#include <cstring>

namespace pvpad {
namespace {
constexpr int32_t kMaxSignTextRows = 256;
constexpr int32_t kMaxSide = 4096;
}  // namespace

void TLCDHLData::Clear() {
  SignText.clear();
  SignImageAssigned = false;
  SignImage.fill(0);
  SignImageEx.reset();
  ShowDefaultPicture = DefaultPictureDrawFrame = DefaultPictureDrawSignatureLine = DefaultPictureDrawCopyrightText =
      true;
}

std::unique_ptr<TLCDHLData> TLCDHLData::Clone() const {
  auto copy = std::make_unique<TLCDHLData>();
  AssignTo(*copy);
  return copy;
}

void TLCDHLData::AssignTo(TLCDHLData& data) const {
  if (&data == this) return;
  data.SignText = SignText;
  data.SignImageAssigned = SignImageAssigned;
  data.SignImage = SignImage;
  data.SignImageEx = SignImageEx ? SignImageEx->Clone() : nullptr;
  data.ShowDefaultPicture = ShowDefaultPicture;
  data.DefaultPictureDrawFrame = DefaultPictureDrawFrame;
  data.DefaultPictureDrawSignatureLine = DefaultPictureDrawSignatureLine;
  data.DefaultPictureDrawCopyrightText = DefaultPictureDrawCopyrightText;
}

void TLCDHLData::SetSignText(int32_t lineNum, std::string_view text) {
  // A host's row number sizes the list: bounded so it cannot ask for gigabytes.
  if (lineNum < 0 || lineNum >= kMaxSignTextRows) return;
  // Rows in between become empty strings; setting row 5 on an empty list gives 6 rows, with rows
  // 0-4 empty.
  if (size_t(lineNum) >= SignText.size()) SignText.resize(size_t(lineNum) + 1);
  SignText[size_t(lineNum)] = std::string(text);
}

void TLCDHLData::SetSignImage(bool assign, const uint8_t* image) {
  // SignImage.size() bytes are copied, so the host buffer must hold that many. A null image with
  // assign true marks the image assigned but keeps the previous bytes.
  SignImageAssigned = assign;
  if (assign && image) std::memcpy(SignImage.data(), image, SignImage.size());
}

void TLCDHLData::SetSignImageEx(bool assign, int32_t encoding, int32_t width, int32_t height, const uint8_t* image,
                                uint32_t size) {
  // Any earlier extra image is dropped first, so every rejected call leaves none.
  SignImageEx.reset();
  if (!assign) return;
  // Each side must be 1..4096.
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return;
  // The row layout indexes (y * width + x) / 8: rows must end on a byte.
  if (encoding == 0 && width % 8 != 0) return;
  if (encoding == 0)
    SignImageEx = std::make_unique<TLCDBufferV2>(width, height);
  else if (encoding == 1)
    SignImageEx = std::make_unique<TLCDBufferHID>(width, height);
  else
    return;
  // Copies at most the buffer's size, and a shorter host buffer leaves the rest zero. Example: a
  // 64x64 image in the row layout takes 8*64 = 512 bytes.
  if (image) std::memcpy(SignImageEx->Data.data(), image, std::min<size_t>(size, SignImageEx->Data.size()));
}

void TLCDHLData::SetDefaultPictureOptions(bool drawFrame, bool drawSignatureLine, bool drawCopyrightText) {
  DefaultPictureDrawFrame = drawFrame;
  DefaultPictureDrawSignatureLine = drawSignatureLine;
  DefaultPictureDrawCopyrightText = drawCopyrightText;
}

}  // namespace pvpad
