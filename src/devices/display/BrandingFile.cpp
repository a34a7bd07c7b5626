/*
 * Reads and writes the tagged branding format. TReader walks a byte view, and any short read moves
 * it to the end. LoadFrom fills the fixed Strings and Images slots by tag, and SaveToString writes
 * them back in table order. Unknown tags are skipped by their stored length. Known tags are parsed
 * from their content, so their stored length is read but not used. GetString and GetImage return
 * pointers into the slots, valid as long as the file object.
 */
#include "devices/display/BrandingFile.h"

#include "platform/FileIo.h"

namespace pvpad {
namespace {

// Reads bounded by the data; false once it ends.
class TReader {
 public:
  explicit TReader(std::string_view data) : FData(data) {}
  bool AtEnd() const { return FAt >= FData.size(); }
  // Only meaningful when AtEnd is false; LoadFrom checks that first.
  uint8_t Peek() const { return uint8_t(FData[FAt]); }
  size_t Remaining() const { return FData.size() - FAt; }
  // With no 0 left, the rest becomes `text`, the reader ends and the result is false.
  bool ZeroTerminated(std::string& text) {
    const size_t end = FData.find('\0', FAt);
    if (end == std::string_view::npos) {
      text = std::string(FData.substr(FAt));
      FAt = FData.size();
      return false;
    }
    text = std::string(FData.substr(FAt, end - FAt));
    FAt = end + 1;
    return true;
  }
  bool Int32(uint32_t& value) {
    if (Remaining() < 4) {
      FAt = FData.size();
      return false;
    }
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    value = uint32_t(uint8_t(FData[FAt])) | uint32_t(uint8_t(FData[FAt + 1])) << 8 |
            uint32_t(uint8_t(FData[FAt + 2])) << 16 | uint32_t(uint8_t(FData[FAt + 3])) << 24;
    FAt += 4;
    return true;
  }
  // The count is 64-bit, so a 32-bit length larger than what remains fails instead of wrapping.
  bool Skip(uint64_t count) {
    if (count > Remaining()) {
      FAt = FData.size();
      return false;
    }
    FAt += size_t(count);
    return true;
  }

 private:
  std::string_view FData;
  size_t FAt = 0;
};

void PutInt32(std::string& out, uint32_t value) {
  // Low byte first, the mirror of TReader::Int32.
  for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

template <class Tags>
int IndexOf(const Tags& tags, std::string_view tag) {
  for (size_t i = 0; i < tags.size(); ++i)
    if (tags[i] == tag) return int(i);
  return -1;
}

}  // namespace

TBrandingFile::TBrandingFile() {
  // These defaults last only until Clear, which Load and LoadFrom call first.
  Strings[1].Left = 1;  // "LCD Signing Text"
  Strings[2].Left = 1;  // "LCD Logo Text"
  Strings[2].Top = 4;
}

void TBrandingFile::Clear() {
  for (auto& image : Images) image.Image.reset();
  for (auto& s : Strings) s = TBrandingString{};
}

bool TBrandingFile::Load(const std::string& fileName, std::string* reason) {
  Clear();
  std::string data;
  // ReadRegularFile supplies its own reason on failure.
  if (!platform::ReadRegularFile(fileName, kMaxFileBytes, data, reason)) return false;
  if (LoadFrom(data)) return true;
  if (reason) *reason = "is no branding file";
  return false;
}

bool TBrandingFile::LoadFrom(std::string_view data) {
  Clear();
  TReader in(data);
  // Stops at the terminating 0 byte or at the end of the data.
  while (!in.AtEnd() && in.Peek() != 0) {
    std::string tag;
    uint32_t length = 0;
    if (!in.ZeroTerminated(tag) || !in.Int32(length)) return false;
    if (const int s = IndexOf(kStringTags, tag); s >= 0) {
      TBrandingString value;
      uint32_t left = 0, top = 0;
      if (!in.ZeroTerminated(value.Text) || !in.Int32(left) || !in.Int32(top)) return false;
      // Stored unsigned, read as signed: 0xFFFFFFFF becomes -1.
      value.Left = int32_t(left);
      value.Top = int32_t(top);
      Strings[size_t(s)] = std::move(value);
    } else if (const int i = IndexOf(kImageTags, tag); i >= 0) {
      uint32_t w = 0, h = 0;
      if (!in.Int32(w) || !in.Int32(h)) return false;
      // A zero width or height carries no pixel bytes, so nothing more is read and the slot stays
      // empty.
      if (uint64_t(w) * h == 0) continue;
      // The picture's size is checked against what the file still holds
      // before anything is allocated.
      if (int32_t(w) <= 0 || int32_t(h) <= 0 || uint64_t(w) * h * 4 > in.Remaining()) return false;
      if (w > kMaxImageSide || h > kMaxImageSide) return false;  // larger than any picture we hold
      TBitmap bitmap(int(w), int(h), 32);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t color = 0;
          // Cannot run short, because the size check above covered every pixel.
          in.Int32(color);
          // The top byte of each colour is dropped on reading.
          bitmap.SetPixel(int(x), int(y), color & 0x00FFFFFF);
        }
      Images[size_t(i)].Image = std::move(bitmap);
    } else if (!in.Skip(length)) {
      return false;
    }
  }
  // True only when the loop stopped on the 0 terminator; data that ends without it fails even if
  // every record parsed.
  return !in.AtEnd();
}

std::string TBrandingFile::SaveToString() const {
  std::string out;
  for (size_t s = 0; s < Strings.size(); ++s) {
    const TBrandingString& value = Strings[s];
    // Empty texts are not written; on reading they would be empty anyway.
    if (value.Text.empty()) continue;
    out.append(kStringTags[s]);
    out += '\0';
    // Text, its 0 and two integers: "Pen" gives 3 + 1 + 8 = 12.
    PutInt32(out, uint32_t(value.Text.size() + 9));
    out += value.Text;
    out += '\0';
    PutInt32(out, uint32_t(value.Left));
    PutInt32(out, uint32_t(value.Top));
  }
  for (size_t i = 0; i < Images.size(); ++i) {
    if (!Images[i].Image || Images[i].Image->Empty()) continue;
    const TBitmap& b = *Images[i].Image;
    out.append(kImageTags[i]);
    out += '\0';
    // Pixel data plus the two sides: 2 × 3 pixels give 24 + 8 = 32.
    PutInt32(out, uint32_t(uint64_t(b.Width()) * b.Height() * 4 + 8));
    PutInt32(out, uint32_t(b.Width()));
    PutInt32(out, uint32_t(b.Height()));
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) PutInt32(out, b.Pixel(x, y));
  }
  // Without this terminator LoadFrom would reject the output.
  out += '\0';
  return out;
}

void TBrandingFile::Save(const std::string& fileName) const { (void)platform::WriteFileAtomic(fileName, SaveToString()); }

PBrandingImage TBrandingFile::GetImage(std::string_view tagName) {
  const int i = IndexOf(kImageTags, tagName);
  // Null for a tag outside kImageTags.
  return i >= 0 ? &Images[size_t(i)] : nullptr;
}

PBrandingString TBrandingFile::GetString(std::string_view tagName) {
  const int s = IndexOf(kStringTags, tagName);
  return s >= 0 ? &Strings[size_t(s)] : nullptr;
}

std::string TBrandingFile::GetString(std::string_view tagName, const std::string& defaultValue) {
  const PBrandingString s = GetString(tagName);
  // Empty text counts as absent, so the default is returned.
  return s && !s->Text.empty() ? s->Text : defaultValue;
}

}  // namespace pvpad
