#pragma once
// The form kit's controls on FLTK beyond the password forms' five kinds:
// pictures, buttons, the close image, the drag bar, overlays, lists, links
// and the canvas image. Window thread only.
#include <FL/Fl_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "platform/Form.h"

namespace pvpad::platform::fltk {

// What the controls report to their form.
class ControlEvents {
 public:
  virtual ~ControlEvents() = default;
  virtual void OnClicked(const std::string& control) = 0;
  virtual void OnDoubleClicked(const std::string& control) = 0;
  virtual void OnChanged(const std::string& control) = 0;
  virtual void OnCloseRequested() = 0;
};

// A copy of the bitmap as the toolkit's picture; null for an empty one.
std::unique_ptr<Fl_Image> MakeImage(const TBitmap& bitmap);

// The widget of one of the kit's kinds; null for the five kinds FltkForm makes itself.
std::unique_ptr<Fl_Widget> MakeControl(const ControlSpec& spec, ControlEvents& events);

// Operations on the kit's widgets; each does nothing on a widget without it.
void SetControlText(Fl_Widget& widget, ControlKind kind, const std::u16string& text);
void SetControlImage(Fl_Widget& widget, ControlKind kind, const TBitmap& image);
void SetControlItems(Fl_Widget& widget, ControlKind kind, const std::vector<std::u16string>& items);
int ControlSelection(const Fl_Widget& widget, ControlKind kind);
void SetControlSelection(Fl_Widget& widget, ControlKind kind, int index);
bool ControlChecked(const Fl_Widget& widget, ControlKind kind);
void SetControlChecked(Fl_Widget& widget, ControlKind kind, bool checked);
const PVCanvas* ControlCanvas(Fl_Widget& widget, ControlKind kind);

}  // namespace pvpad::platform::fltk
