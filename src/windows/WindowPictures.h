#pragma once
// The windows' pictures: the library's bitmap resources (a host's override
// of the same name first), and button glyphs made from them.
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/Form.h"

namespace pvpad {

// A new bitmap holding the named bitmap resource of the library; without one
// (or when its bytes are no bitmap) an empty bitmap, and nothing is reported.
TBitmap LoadModuleBitmap(std::string_view name);
// The named bitmap as the button's glyph (the control's description keeps a copy); no glyph without one.
void SetBitBtnGlyph(platform::ControlSpec& button, std::string_view name);

}  // namespace pvpad
