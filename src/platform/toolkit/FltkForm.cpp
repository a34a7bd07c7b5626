// The form layer on FLTK.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Codepage.h"
#include "platform/toolkit/FltkControls.h"
#include "platform/toolkit/FltkParts.h"
#include "platform/Form.h"
#include "platform/LabelText.h"
#include "platform/ToolkitLoop.h"
#include "platform/UiLog.h"
#include "platform/UiThread.h"
#include "platform/toolkit/X11.h"

namespace pvpad::platform {

void WipeString(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

namespace fltk {

void ShowAbove(Fl_Window& window, uint64_t owner) {
  window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
  window.show();
  if (owner != 0) XSetTransientForHint(fl_display, fl_xid(&window), Window(owner));
}

}  // namespace fltk

// The height a label's text needs in a box `width` wide, as Fl_Box draws it
// (left-aligned labels lose 3 pixels each side).
int LabelHeightNeeded(const ControlSpec& label) {
  fl_font(label.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, label.fontSize > 0 ? label.fontSize : fltk::kFontSize);
  int w = label.width > 11 ? label.width - 6 : label.width;
  int h = 0;
  if (w <= 0) return 0;
  fl_measure(LabelCaption(label.text).c_str(), w, h);
  return h;
}

FormSpec FitFormLabels(const FormSpec& spec) {
  FormSpec fitted = spec;
  std::vector<size_t> labels;
  for (size_t i = 0; i < fitted.controls.size(); ++i)
    if (fitted.controls[i].kind == ControlKind::Label) labels.push_back(i);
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

class FltkForm;

// A form shown without a modal loop. Its form lives on the window thread:
// kept by the list of open forms there until it is finished.
class FltkShownForm final : public ShownForm {
 public:
  Event& Closed() override { return closed; }
  ModalResult Result() const override { return result.load(); }
  uint64_t WindowId() const override { return windowId.load(); }

  Event closed;
  std::atomic<ModalResult> result{ModalResult::Cancel};
  std::atomic<uint64_t> windowId{0};
  std::unique_ptr<FltkForm> form;  // window thread only
};

// Window thread only: the shown forms not yet finished.
std::vector<std::shared_ptr<FltkShownForm>>& OpenForms() {
  static std::vector<std::shared_ptr<FltkShownForm>> forms;
  return forms;
}

void FinishShown(const std::shared_ptr<FltkShownForm>& handle);

class FltkForm final : public FormView, public fltk::ControlEvents {
 public:
  FltkForm(const FormSpec& spec, FormLogic& logic) : window_(spec.width, spec.height), logic_(logic) {
    window_.copy_label(Utf16ToUtf8(spec.caption).c_str());
    window_.callback(&FltkForm::OnWindowClose, this);
    window_.set_modal();
    if (spec.borderless) window_.border(0);
    window_.end();
    for (const ControlSpec& c : spec.controls) Add(c);
    owner_ = spec.owner;
  }

  ~FltkForm() override {
    for (Control& c : controls_)
      if (c.kind == ControlKind::SecretEdit) WipeInput(static_cast<Fl_Input&>(*c.widget));
  }

  ModalResult Run(UiThread& thread) {
    // Taken before the window shows: a close asked while it opens (its Shown
    // may serve the loop for a while) is not lost.
    Watch(thread);
    Open();
    // The loop's own test sees the form only between its calls, never inside one.
    if (!thread.ServeUntil([&] { return done_ && calls_ == 0; }, generation_)) Close(ModalResult::Cancel);
    return Finish();
  }

  // Shown mode: open and return; CloseWindows and the thread's stop close it as cancelled.
  void Show(UiThread& thread, const std::shared_ptr<FltkShownForm>& handle) {
    shown_ = handle;
    Watch(thread);
    Open();
    handle->windowId = uint64_t(fl_xid(&window_));
  }

  // After Close and the logic's last running call: its Closed, then off the screen.
  ModalResult Finish() {
    StopAllTimers();
    Guard([&] { logic_.Closed(*this); });
    window_.hide();
    toolkit::Flush();  // nothing on a lost display
    return result_;
  }

  // Window thread: no call of the logic runs, so the form may go.
  bool Idle() const { return done_ && calls_ == 0; }

  std::string Text(std::string_view control) const override {
    const Control* c = Find(control);
    if (!c) return {};
    if (c->kind == ControlKind::SecretEdit || c->kind == ControlKind::Output)
      return static_cast<const Fl_Input_&>(*c->widget).value();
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
  void SetText(std::string_view control, const std::u16string& text) override {
    if (Control* c = Find(control)) {
      fltk::SetControlText(*c->widget, c->kind, text);
      c->text = Utf16ToUtf8(text);
    }
  }
  void SetColor(std::string_view control, uint32_t colorRef) override {
    if (Control* c = Find(control)) {
      c->widget->labelcolor(fltk::FromColorRef(colorRef));
      c->widget->redraw();
    }
  }
  void SetImage(std::string_view control, const TBitmap& image) override {
    if (Control* c = Find(control)) fltk::SetControlImage(*c->widget, c->kind, image);
  }
  void SetBounds(std::string_view control, Rect r) override {
    if (Control* c = Find(control)) {
      c->widget->resize(r.x, r.y, r.width, r.height);
      window_.redraw();
    }
  }
  void SetItems(std::string_view control, const std::vector<std::u16string>& items) override {
    if (Control* c = Find(control)) fltk::SetControlItems(*c->widget, c->kind, items);
  }
  int Selection(std::string_view control) const override {
    const Control* c = Find(control);
    return c ? fltk::ControlSelection(*c->widget, c->kind) : -1;
  }
  void SetSelection(std::string_view control, int index) override {
    if (Control* c = Find(control)) fltk::SetControlSelection(*c->widget, c->kind, index);
  }
  bool Checked(std::string_view control) const override {
    const Control* c = Find(control);
    return c && fltk::ControlChecked(*c->widget, c->kind);
  }
  void SetChecked(std::string_view control, bool checked) override {
    if (Control* c = Find(control)) fltk::SetControlChecked(*c->widget, c->kind, checked);
  }
  void Focus(std::string_view control) override {
    if (Control* c = Find(control)) c->widget->take_focus();
  }
  Rect ScreenRect(std::string_view control) const override {
    if (control.empty()) return {window_.x(), window_.y(), window_.w(), window_.h()};
    const Control* c = Find(control);
    if (!c) return {};
    return {window_.x() + c->widget->x(), window_.y() + c->widget->y(), c->widget->w(), c->widget->h()};
  }
  void Redraw(std::string_view control) override {
    if (control.empty()) {
      window_.redraw();
    } else if (Control* c = Find(control)) {
      c->widget->redraw();
    }
  }
  const PVCanvas* Canvas(std::string_view control) override {
    Control* c = Find(control);
    return c ? fltk::ControlCanvas(*c->widget, c->kind) : nullptr;
  }
  void Close(ModalResult result) override {
    if (done_) return;
    result_ = result;
    done_ = true;
    // The logic hears of it at once, also inside a call still waiting; the
    // form ends once the outermost call has returned (Leave).
    Call(false, [&] { logic_.Closing(*this); });
  }

  TimerId StartTimer(uint32_t intervalMs, std::function<void()> onTick) override {
    if (done_ || thread_ == nullptr) return 0;
    std::weak_ptr<char> alive = alive_;
    const TimerId id = thread_->StartTimer(intervalMs, [this, alive, onTick = std::move(onTick)] {
      if (!alive.expired()) Call(true, onTick);
    });
    timers_.push_back(id);
    return id;
  }
  void StopTimer(TimerId id) override {
    auto it = std::find(timers_.begin(), timers_.end(), id);
    if (it == timers_.end()) return;
    timers_.erase(it);
    thread_->StopTimer(id);
  }
  void Post(std::function<void()> fn) override {
    if (done_ || thread_ == nullptr) return;
    std::weak_ptr<char> alive = alive_;
    thread_->Post([this, alive, fn = std::move(fn)] {
      if (!alive.expired()) Call(true, fn);
    });
  }

  uint64_t WindowId() const override {
    auto& window = const_cast<Fl_Double_Window&>(window_);
    return window.shown() ? uint64_t(fl_xid(&window)) : 0;
  }

  void OnClicked(const std::string& control) override { Call(true, [&] { logic_.Clicked(*this, control); }); }
  void OnDoubleClicked(const std::string& control) override {
    Call(true, [&] { logic_.DoubleClicked(*this, control); });
  }
  void OnChanged(const std::string& control) override { Call(true, [&] { logic_.Changed(*this, control); }); }
  void OnCloseRequested() override {
    Call(true, [&] {
      if (logic_.CloseRequested(*this)) Close(ModalResult::Cancel);
    });
  }

 private:
  static constexpr uint32_t kWatchMs = 50;

  struct Control {
    std::string name;
    ControlKind kind;
    std::unique_ptr<Fl_Widget> widget;
    FltkForm* form;
    std::string text;  // UTF-8, before the label mapping
  };

  void Open() {
    fltk::ShowAbove(window_, owner_);
    for (Control& c : controls_)
      if (c.kind == ControlKind::SecretEdit && c.widget->visible()) {
        c.widget->take_focus();
        break;
      }
    Call(false, [&] { logic_.Shown(*this); });
  }

  // CloseWindows and the thread's stop reach the form also while one of its
  // calls waits serving the loop.
  void Watch(UiThread& thread) {
    thread_ = &thread;
    generation_ = thread.CloseGeneration();
    watch_ = thread.StartTimer(kWatchMs, [this] {
      if (thread_->Stopping() || thread_->CloseGeneration() != generation_) Close(ModalResult::Cancel);
    });
  }

  void StopAllTimers() {
    if (watch_ != 0) thread_->StopTimer(watch_);
    watch_ = 0;
    for (TimerId id : std::exchange(timers_, {})) thread_->StopTimer(id);
  }

  // One call into the logic, counted; an event (a click, a tick, a post)
  // reaches a closing form no more.
  template <class Fn>
  void Call(bool event, Fn&& fn) {
    if (event && done_) return;
    ++calls_;
    Guard(fn);
    if (--calls_ == 0 && done_) Leave();
  }

  // The outermost call has returned on a closed form: a shown form is
  // finished outside it, a modal one by its loop.
  void Leave() {
    if (finishPosted_) return;
    if (auto handle = shown_.lock()) {
      finishPosted_ = true;
      thread_->Post([handle] { FinishShown(handle); });
    }
  }

  void Add(const ControlSpec& s) {
    std::unique_ptr<Fl_Widget> w = fltk::MakeControl(s, *this);
    if (!w) {
      switch (s.kind) {
        case ControlKind::Label: {
          auto box = std::make_unique<Fl_Box>(s.x, s.y, s.width, s.height);
          box->align(FL_ALIGN_LEFT | (s.middle ? 0 : FL_ALIGN_TOP) | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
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
          edit->callback(&FltkForm::OnChangedCb);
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
        default:
          return;
      }
      if (s.kind != ControlKind::QuestionIcon && s.kind != ControlKind::SecretEdit) {
        w->labelsize(s.fontSize > 0 ? s.fontSize : fltk::kFontSize);
        fltk::SetControlText(*w, s.kind, s.text);
      }
      // The five kinds find their control through user data, set below.
      owned_.push_back(true);
    } else {
      owned_.push_back(false);
    }
    if (!s.visible) w->hide();
    if (!s.enabled) w->deactivate();
    window_.add(w.get());
    controls_.push_back({s.name, s.kind, std::move(w), this, Utf16ToUtf8(s.text)});
    // The callbacks find their control through user data; the vector may grow, so set it after.
    for (size_t i = 0; i < controls_.size(); ++i)
      if (owned_[i]) controls_[i].widget->user_data(&controls_[i]);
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

  static void OnChangedCb(Fl_Widget*, void* data) {
    auto* c = static_cast<Control*>(data);
    c->form->OnChanged(c->name);
  }
  static void OnOk(Fl_Widget*, void* data) {
    auto* c = static_cast<Control*>(data);
    c->form->Call(true, [&] {
      if (c->form->logic_.OkPressed(*c->form)) c->form->Close(ModalResult::Ok);
    });
  }
  static void OnCancel(Fl_Widget*, void* data) { static_cast<Control*>(data)->form->Close(ModalResult::Cancel); }
  // The close box and Escape.
  static void OnWindowClose(Fl_Widget*, void* data) { static_cast<FltkForm*>(data)->OnCloseRequested(); }

  Fl_Double_Window window_;  // destroyed after the controls, which leave it as they go
  std::vector<Control> controls_;
  std::vector<bool> owned_;  // the control is one of the five kinds made here
  FormLogic& logic_;
  uint64_t owner_ = 0;
  bool done_ = false;
  ModalResult result_ = ModalResult::Cancel;
  std::weak_ptr<FltkShownForm> shown_;
  UiThread* thread_ = nullptr;
  unsigned generation_ = 0;
  TimerId watch_ = 0;
  std::vector<TimerId> timers_;  // the logic's, stopped when the form finishes
  int calls_ = 0;                // calls into the logic running, nested ones included
  bool finishPosted_ = false;
  std::shared_ptr<char> alive_ = std::make_shared<char>();  // a queued tick or post of a freed form is dropped
};

void FinishShown(const std::shared_ptr<FltkShownForm>& handle) {
  if (!handle->form || !handle->form->Idle()) return;
  handle->result = handle->form->Finish();
  handle->form.reset();
  auto& open = OpenForms();
  open.erase(std::remove(open.begin(), open.end(), handle), open.end());
  handle->closed.Set();
}

}  // namespace

ModalResult ShowModalForm(const FormSpec& spec, FormLogic& logic) {
  WindowThread& current = CurrentWindowThread();
  UiThread& ui = LibraryUiThread();
  // Only the library's own thread runs the toolkit.
  if (&current != &ui || !ui.HasDisplay()) return ModalResult::Cancel;
  ModalResult result = ModalResult::Cancel;
  ui.Run([&] {
    FltkForm form(FitFormLabels(spec), logic);
    result = form.Run(ui);
  });
  return result;
}

std::shared_ptr<ShownForm> ShowForm(const FormSpec& spec, FormLogic& logic) {
  WindowThread& current = CurrentWindowThread();
  UiThread& ui = LibraryUiThread();
  if (&current != &ui || !ui.HasDisplay()) return nullptr;
  auto handle = std::make_shared<FltkShownForm>();
  ui.Run([&] {
    handle->form = std::make_unique<FltkForm>(spec, logic);
    OpenForms().push_back(handle);
    handle->form->Show(ui, handle);
  });
  return handle;
}

void CloseForm(const std::shared_ptr<ShownForm>& form, ModalResult result) {
  auto handle = std::dynamic_pointer_cast<FltkShownForm>(form);
  if (!handle) return;
  // The form is the window thread's; a stopped thread has no form left to close.
  LibraryUiThread().Post([handle, result] {
    if (handle->form) handle->form->Close(result);
  });
}

}  // namespace pvpad::platform
