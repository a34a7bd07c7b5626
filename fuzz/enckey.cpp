// Key files and key texts from anywhere: both binary forms and the hex text
// never read out of bounds; an accepted second-form image writes back to the
// very same bytes, and a key's own text reads back to the same key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "security/keys/EncKey.h"

using pvpad::TEncKey;

namespace {

bool SameFields(const TEncKey& a, const TEncKey& b) {
  return a.KeyType == b.KeyType && a.Algorithm == b.Algorithm && a.Purpose == b.Purpose && a.Size == b.Size &&
         a.GetBinaryData1String() == b.GetBinaryData1String() &&
         a.GetBinaryData2String() == b.GetBinaryData2String() && a.FirstName == b.FirstName &&
         a.LastName == b.LastName && a.Company == b.Company && a.Annotation == b.Annotation && a.GUID == b.GUID;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  TEncKey key;
  if (key.LoadFromBufferV2(data, static_cast<int32_t>(size)) && key.GetImageV2() != input) std::abort();
  TEncKey image;
  if (image.LoadFromImage(input)) {
    TEncKey back;
    if (!back.LoadFromImage(image.GetImageV2()) || !SameFields(image, back)) std::abort();
  }
  TEncKey text;
  if (text.FromString(input)) {
    const std::string again = text.GetAsString();
    TEncKey back;
    if (!back.FromString(again) || !SameFields(text, back) || back.Version != 2) std::abort();
  }
  return 0;
}
