#pragma once
// A small form layer of our own: a form is described as data (controls with
// their places and texts) and driven by logic that sees the controls only
// through FormView, so the logic is tested without a display. Shown modally
// on the window thread; without a display it answers Cancel at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::platform {

enum class ControlKind { Label, QuestionIcon, SecretEdit, OkButton, CancelButton };

struct ControlSpec {
  std::string name;
  ControlKind kind = ControlKind::Label;
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string text;
  bool bold = false;
  uint32_t color = 0;  // COLORREF 0x00BBGGRR of a label's text
  bool visible = true;
};

struct FormSpec {
  std::u16string caption;
  int width = 0, height = 0;
  std::vector<ControlSpec> controls;
  uint64_t owner = 0;  // X11 window the form stays above (WM_TRANSIENT_FOR); 0 none
};

enum class ModalResult { Ok, Cancel };

// The controls as the logic sees them; window thread only.
class FormView {
 public:
  virtual ~FormView() = default;
  // The control's text as UTF-8. A secret edit's text is the caller's to wipe.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetVisible(std::string_view control, bool visible) = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  virtual void SetBusy(bool busy) = 0;  // the busy cursor over the form
};

class FormLogic {
 public:
  virtual ~FormLogic() = default;
  virtual void Shown(FormView& view) = 0;
  virtual void Changed(FormView& view, std::string_view control) = 0;
  // OK pressed: true closes the form with Ok, false keeps it open.
  virtual bool OkPressed(FormView& view) = 0;
};

// From any thread: shows the form modally on the window thread and waits for
// it to close. Cancel, the window's close box, Escape, CloseWindows and
// unloading give Cancel; so does the lack of a display. The edits' text
// buffers are wiped before the form goes away.
ModalResult ShowModalForm(const FormSpec& spec, FormLogic& logic);

// The spec as the form is shown: each label as high as its text needs at its
// width in the toolkit's font, the controls below it moved down and the form
// grown by as much. Window thread only, with a display.
FormSpec FitFormLabels(const FormSpec& spec);

// Wipes a string's characters before it is cleared.
void WipeString(std::string& text);

}  // namespace pvpad::platform
