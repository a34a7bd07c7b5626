/*
 * Keeps a link label's font colour in step with its flags. Each setter ignores a value it already
 * has. ChangeColors picks blue or purple under AutoColors and the label's own two colours
 * otherwise, and sends the result to the view once Attach has given one. Spec carries the current
 * colour, so the control starts out with it.
 */
#include "windows/LinkLabel.h"

#include "platform/OpenUrl.h"

namespace pvpad {

// FView is still null here, so this only sets FFontColor, to blue with the defaults.
TLinkLabelD6::TLinkLabelD6(std::string control) : FControl(std::move(control)) { ChangeColors(); }

void TLinkLabelD6::SetAutoColors(bool value) {
  if (value == FAutoColors) return;
  FAutoColors = value;
  ChangeColors();
}

void TLinkLabelD6::SetVisited(bool value) {
  if (value == FVisited) return;
  FVisited = value;
  ChangeColors();
}

void TLinkLabelD6::SetColorUnvisited(uint32_t value) {
  if (value == FColorUnvisited) return;
  FColorUnvisited = value;
  // The label's own colours are used only with AutoColors off, so while it is on only the stored
  // value changes.
  if (!FAutoColors) ChangeColors();
}

void TLinkLabelD6::SetColorVisited(uint32_t value) {
  if (value == FColorVisited) return;
  FColorVisited = value;
  if (!FAutoColors) ChangeColors();
}

void TLinkLabelD6::ChangeColors() {
  if (FAutoColors) {
    FFontColor = FVisited ? kPurple : kBlue;
  } else {
    FFontColor = FVisited ? FColorVisited : FColorUnvisited;
  }
  if (FView) FView->SetColor(FControl, FFontColor);
}

void TLinkLabelD6::Attach(platform::FormView* view) {
  FView = view;
  // A colour set before the form was shown reaches the control here.
  if (FView) FView->SetColor(FControl, FFontColor);
}

void TLinkLabelD6::Click() { platform::OpenUrl(FHREF); }

platform::ControlSpec TLinkLabelD6::Spec(int x, int y, int width, int height, std::u16string text) const {
  platform::ControlSpec c;
  c.name = FControl;
  c.kind = platform::ControlKind::LinkLabel;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  c.text = std::move(text);
  c.color = FFontColor;
  return c;
}

}  // namespace pvpad
