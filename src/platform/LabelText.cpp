/*
 * Rewrites label text in one pass into a string reserved at the input's size; a CR with an LF
 * right after it gives a single LF.
 */
#include "platform/LabelText.h"

namespace pvpad::platform {

std::string LabelText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '@') {
      out += "@@";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pvpad::platform
