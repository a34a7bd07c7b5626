#include "platform/Codepage.h"
#include "platform/Form.h"
#include "platform/LabelText.h"

namespace pvpad::platform {

std::string LabelCaption(std::u16string_view text) {
  const std::string mapped = LabelText(Utf16ToUtf8(text));
  std::string out;
  out.reserve(mapped.size());
  for (size_t i = 0; i < mapped.size(); ++i) {
    if (mapped[i] != '&') {
      out += mapped[i];
    } else if (i + 1 < mapped.size() && mapped[i + 1] == '&') {
      out += '&';
      ++i;
    }  // a lone '&' marks an accelerator, which a label does not draw
  }
  return out;
}

std::string ButtonCaption(std::u16string_view text) { return LabelText(Utf16ToUtf8(text)); }

}  // namespace pvpad::platform
