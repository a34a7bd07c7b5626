// The form layer on FLTK.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/FltkParts.h"
#include "platform/Form.h"
#include "platform/LabelText.h"
#include "platform/UiLog.h"
#include "platform/UiThread.h"

namespace pvpad::platform {

// Writes through a volatile pointer so the zeroing is not dropped as a dead store before clear().
void WipeString(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

namespace fltk {

void ShowAbove(Fl_Window& window, uint64_t owner) {
  // Centres the window on the screen; the transient hint needs the X window that show() creates,
  // so it comes after it.
  window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
  window.show();
  if (owner != 0) XSetTransientForHint(fl_display, fl_xid(&window), Window(owner));
}

}  // namespace fltk

// The height a label's text needs in a box `width` wide, as Fl_Box draws it
// (left-aligned labels lose 3 pixels each side).
int LabelHeightNeeded(const ControlSpec& label) {
  fl_font(label.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, fltk::kFontSize);
  // A width of 100 is measured at 94; widths of 11 or less are measured as they stand, and a
  // non-positive width needs no height.
  int w = label.width > 11 ? label.width - 6 : label.width;
  int h = 0;
  if (w <= 0) return 0;
  // With a nonzero w, fl_measure wraps the text at that width and returns its height in h.
  fl_measure(LabelText(Utf16ToUtf8(label.text)).c_str(), w, h);
  return h;
}

FormSpec FitFormLabels(const FormSpec& spec) {
  FormSpec fitted = spec;
  std::vector<size_t> labels;
  for (size_t i = 0; i < fitted.controls.size(); ++i)
    if (fitted.controls[i].kind == ControlKind::Label) labels.push_back(i);
  // Labels are handled top to bottom, each reading its y after earlier labels moved it: a label at
  // y 10, 20 high, needing 36 grows by 16, so every other control from y 30 down moves 16 and the
  // form grows 16.
  std::stable_sort(labels.begin(), labels.end(),
                   [&](size_t a, size_t b) { return fitted.controls[a].y < fitted.controls[b].y; });
  for (size_t index : labels) {
    ControlSpec& label = fitted.controls[index];
    const int grow = LabelHeightNeeded(label) - label.height;
    if (grow <= 0) continue;
    const int bottom = label.y + label.height;
    label.height += grow;
    // What lies below the label moves down with it; the form grows as much.
    for (ControlSpec& other : fitted.controls)
      if (&other != &label && other.y >= bottom) other.y += grow;
    fitted.height += grow;
  }
  return fitted;
}

namespace {

// Also each secret edit's maximum size; the scratch filler is twice this so its cut is longer than
// anything an edit can hold.
constexpr int kMaxEditBytes = 1024;

// Overwrites what an edit held: its buffer in place, then FLTK's undo buffer
// (shared by all inputs, it keeps deleted characters) by a longer cut in a
// scratch input.
void WipeInput(Fl_Input& input) {
  if (input.size() > 0) {
    volatile char* p = const_cast<char*>(input.value());
    for (int i = 0; i < input.size(); ++i) p[i] = 0;
  }
  input.value("");
  Fl_Input scratch(0, 0, 0, 0);
  const std::string filler(2 * kMaxEditBytes, ' ');
  scratch.value(filler.c_str(), int(filler.size()));
  scratch.replace(0, scratch.size(), "", 0);
}

class FltkForm final : public FormView {
 public:
  FltkForm(const FormSpec& spec, FormLogic& logic) : window_(spec.width, spec.height), logic_(logic) {
    window_.copy_label(Utf16ToUtf8(spec.caption).c_str());
    window_.callback(&FltkForm::OnWindowClose, this);
    window_.set_modal();
    // Ends the window's group at once so widgets made in Add are not added implicitly; Add adds
    // each one itself.
    window_.end();
    for (const ControlSpec& c : spec.controls) Add(c);
    owner_ = spec.owner;
  }

  ~FltkForm() override {
    // Secret edits are wiped while the widgets still exist, before the members are destroyed.
    for (Control& c : controls_)
      if (c.kind == ControlKind::SecretEdit) WipeInput(static_cast<Fl_Input&>(*c.widget));
  }

  ModalResult Run(UiThread& thread) {
    fltk::ShowAbove(window_, owner_);
    // Focus goes to the first visible secret edit, if there is one.
    for (Control& c : controls_)
      if (c.kind == ControlKind::SecretEdit && c.widget->visible()) {
        c.widget->take_focus();
        break;
      }
    Guard([&] { logic_.Shown(*this); });
    // False from ServeUntil means the loop stopped before any close, which counts as Cancel.
    const bool closed = thread.ServeUntil([&] { return done_; });
    window_.hide();
    // Flushes so the hidden window leaves the screen before the result is returned.
    Fl::flush();
    return closed ? result_ : ModalResult::Cancel;
  }

  std::string Text(std::string_view control) const override {
    const Control* c = Find(control);
    if (!c) return {};
    // The edit's live buffer, copied into the returned string, which the caller then holds.
    if (c->kind == ControlKind::SecretEdit) return static_cast<const Fl_Input&>(*c->widget).value();
    return c->text;  // as given, not as mapped for the toolkit
  }
  void SetVisible(std::string_view control, bool visible) override {
    if (Control* c = Find(control)) {
      visible ? c->widget->show() : c->widget->hide();
      window_.redraw();
    }
  }
  void SetEnabled(std::string_view control, bool enabled) override {
    if (Control* c = Find(control)) enabled ? c->widget->activate() : c->widget->deactivate();
  }
  void SetBusy(bool busy) override { window_.cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT); }

 private:
  struct Control {
    std::string name;
    ControlKind kind;
    std::unique_ptr<Fl_Widget> widget;
    // Back pointer the static callbacks use to reach the form and its logic.
    FltkForm* form;
    std::string text;  // UTF-8, before the label mapping
  };

  void Add(const ControlSpec& s) {
    std::unique_ptr<Fl_Widget> w;
    switch (s.kind) {
      case ControlKind::Label: {
        auto box = std::make_unique<Fl_Box>(s.x, s.y, s.width, s.height);
        box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
        box->labelfont(s.bold ? FL_HELVETICA_BOLD : FL_HELVETICA);
        box->labelcolor(fltk::FromColorRef(s.color));
        w = std::move(box);
        break;
      }
      case ControlKind::QuestionIcon: {
        auto box = std::make_unique<Fl_Box>(s.x, s.y, s.width, s.height);
        fltk::StyleIcon(*box, "?", FL_BLUE);
        w = std::move(box);
        break;
      }
      case ControlKind::SecretEdit: {
        auto edit = std::make_unique<Fl_Secret_Input>(s.x, s.y, s.width, s.height);
        edit->maximum_size(kMaxEditBytes);
        edit->when(FL_WHEN_CHANGED);
        edit->callback(&FltkForm::OnChanged);
        w = std::move(edit);
        break;
      }
      case ControlKind::OkButton:
        w = std::make_unique<Fl_Return_Button>(s.x, s.y, s.width, s.height);
        w->callback(&FltkForm::OnOk);
        break;
      case ControlKind::CancelButton:
        w = std::make_unique<Fl_Button>(s.x, s.y, s.width, s.height);
        w->callback(&FltkForm::OnCancel);
        break;
    }
    std::string text;
    // Icons and secret edits get no label text.
    if (s.kind != ControlKind::QuestionIcon && s.kind != ControlKind::SecretEdit) {
      text = Utf16ToUtf8(s.text);
      w->copy_label(LabelText(text).c_str());
      w->labelsize(fltk::kFontSize);
    }
    if (!s.visible) w->hide();
    window_.add(w.get());
    // Each Control keeps the widget's ownership; the window only refers to it.
    controls_.push_back({s.name, s.kind, std::move(w), this, std::move(text)});
    // The callbacks find their control through user data; the vector may grow, so set it after.
    for (Control& c : controls_) c.widget->user_data(&c);
  }

  Control* Find(std::string_view name) {
    for (Control& c : controls_)
      if (c.name == name) return &c;
    return nullptr;
  }
  const Control* Find(std::string_view name) const {
    for (const Control& c : controls_)
      if (c.name == name) return &c;
    return nullptr;
  }

  // Nothing may leave a toolkit callback: a failing logic closes the form as cancelled.
  template <class Fn>
  void Guard(Fn&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      LogWindowLine(std::string("Form: ") + e.what());
      Close(ModalResult::Cancel);
    } catch (...) {
      Close(ModalResult::Cancel);
    }
  }

  void Close(ModalResult result) {
    // The first close wins: a later Ok or Cancel leaves the stored result as it is.
    if (done_) return;
    result_ = result;
    done_ = true;
  }

  static void OnChanged(Fl_Widget*, void* data) {
    auto* c = static_cast<Control*>(data);
    // Each control reports its own name, so the logic tells the edits apart.
    c->form->Guard([&] { c->form->logic_.Changed(*c->form, c->name); });
  }
  static void OnOk(Fl_Widget*, void* data) {
    auto* c = static_cast<Control*>(data);
    c->form->Guard([&] {
      // Only a true answer from OkPressed closes the form; false keeps it open for another try.
      if (c->form->logic_.OkPressed(*c->form)) c->form->Close(ModalResult::Ok);
    });
  }
  // Cancel closes directly, without calling the logic.
  static void OnCancel(Fl_Widget*, void* data) { static_cast<Control*>(data)->form->Close(ModalResult::Cancel); }
  // The close box and Escape.
  static void OnWindowClose(Fl_Widget*, void* data) { static_cast<FltkForm*>(data)->Close(ModalResult::Cancel); }

  Fl_Double_Window window_;  // destroyed after the controls, which leave it as they go
  std::vector<Control> controls_;
  FormLogic& logic_;
  uint64_t owner_ = 0;
  bool done_ = false;
  ModalResult result_ = ModalResult::Cancel;
};

}  // namespace

ModalResult ShowModalForm(const FormSpec& spec, FormLogic& logic) {
  WindowThread& current = CurrentWindowThread();
  UiThread& ui = LibraryUiThread();
  // Only the library's own thread runs the toolkit.
  if (&current != &ui || !ui.HasDisplay()) return ModalResult::Cancel;
  ModalResult result = ModalResult::Cancel;
  ui.Run([&] {
    // The form lives only inside the call given to Run, so its destructor wipes the secret edits
    // before that call returns.
    FltkForm form(FitFormLabels(spec), logic);
    result = form.Run(ui);
  });
  return result;
}

}  // namespace pvpad::platform
