#pragma once
// A small form layer of our own: a form is described as data (controls with
// their places and texts) and driven by logic that sees the controls only
// through FormView, so the logic is tested without a display. Shown modally
// on the window thread; without a display it answers Cancel at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Event.h"
#include "platform/WindowThread.h"

struct PVCanvas;

namespace pvpad::platform {

enum class ControlKind {
  Label,
  QuestionIcon,
  SecretEdit,
  OkButton,
  CancelButton,
  Image,        // a picture; none shows nothing
  Button,       // a push button (optional glyph) reported through Clicked
  CloseImage,   // a picture acting as the close box; `hoverImage` shows while the mouse is over it
  DragBar,      // invisible; dragging it with the left button moves the window
  Panel,        // an overlay with a frame and its text centred
  Choice,       // a drop-down list of `items`
  RadioGroup,   // one radio button per item, one checked
  Output,       // read-only one-line text
  ListBox,      // rows drawn by `drawItem` (or as text), one selected
  LinkLabel,    // underlined text with the hand cursor, reported through Clicked
  CanvasImage,  // a raster the driver draws into through a PVCanvas
  CheckBox,
};

// An item of an owner-drawn list box: the row's picture for its size.
using DrawItemFn = std::function<TBitmap(int index, int width, int height, bool selected)>;

// An owner-drawn row with text: its background, a glyph and text lines, each
// placed from the row's top left (a line's y is its top).
struct RowLine {
  int x = 0, y = 0;
  std::u16string text;
};
struct RowDrawing {
  uint32_t background = 0x00FFFFFF;  // COLORREF
  uint32_t textColor = 0;            // COLORREF
  std::optional<TBitmap> glyph;
  int glyphX = 0, glyphY = 0;
  std::vector<RowLine> lines;
};
using DrawRowFn = std::function<RowDrawing(int index, int width, int height, bool selected)>;

// The kit's list-row font as the toolkit measures it: a text's width and one
// line's height in pixels. Window thread, with a display (a row's drawing).
int RowTextWidth(std::u16string_view text);
int RowTextHeight();

struct ControlSpec {
  std::string name;
  ControlKind kind = ControlKind::Label;
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string text;
  bool bold = false;
  uint32_t color = 0;  // COLORREF 0x00BBGGRR of a label's text
  bool visible = true;
  bool enabled = true;
  std::optional<TBitmap> image;       // Image, CloseImage, a Button's glyph
  std::optional<TBitmap> hoverImage;  // CloseImage under the mouse
  std::vector<std::u16string> items;  // Choice, RadioGroup, ListBox
  // Choice: shown wider than `width` where its items or these texts need it to show whole.
  std::vector<std::u16string> sizingItems;
  int selection = -1;
  DrawItemFn drawItem;   // ListBox
  DrawRowFn drawRow;     // ListBox, before drawItem
  int itemHeight = 18;   // ListBox
  bool checked = false;  // CheckBox
  int fontSize = 0;      // 0: the kit's size
  bool middle = false;   // a label's text centred from top to bottom
};

// A control of `kind` at (x, y), w x h, with its text; the rest as declared.
inline ControlSpec PlaceControl(const char* name, ControlKind kind, int x, int y, int w, int h,
                                std::u16string text = {}) {
  ControlSpec c;
  c.name = name;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  c.text = std::move(text);
  return c;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct FormSpec {
  std::u16string caption;
  int width = 0, height = 0;
  std::vector<ControlSpec> controls;
  uint64_t owner = 0;  // X11 window the form stays above (WM_TRANSIENT_FOR); 0 none
  bool borderless = false;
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

  // The kit's further operations; a view without them ignores them.
  virtual void SetText(std::string_view, const std::u16string&) {}
  virtual void SetColor(std::string_view, uint32_t) {}  // a label's text colour
  virtual void SetImage(std::string_view, const TBitmap&) {}
  virtual void SetBounds(std::string_view, Rect) {}
  virtual void SetItems(std::string_view, const std::vector<std::u16string>&) {}
  virtual int Selection(std::string_view) const { return -1; }  // -1 none
  virtual void SetSelection(std::string_view, int) {}
  virtual bool Checked(std::string_view) const { return false; }
  virtual void SetChecked(std::string_view, bool) {}
  virtual void Focus(std::string_view) {}
  // The control's place in root-window coordinates (the whole form for "").
  virtual Rect ScreenRect(std::string_view) const { return {}; }
  virtual void Redraw(std::string_view) {}
  // A canvas image's host descriptor, valid while the form is open; null for other controls.
  virtual const PVCanvas* Canvas(std::string_view) { return nullptr; }
  // Closes the form with this result once the current callback returns.
  virtual void Close(ModalResult) {}
  // The form's X11 window once shown, else 0.
  virtual uint64_t WindowId() const { return 0; }
  // The logic's own timers and posts on the window thread, counted as the
  // form's calls: none runs once the form is closing. A view without a form
  // leaves them to the current window thread.
  virtual TimerId StartTimer(uint32_t intervalMs, std::function<void()> onTick) {
    return CurrentWindowThread().StartTimer(intervalMs, std::move(onTick));
  }
  virtual void StopTimer(TimerId id) { CurrentWindowThread().StopTimer(id); }
  virtual void Post(std::function<void()> fn) { CurrentWindowThread().Post(std::move(fn)); }
};

class FormLogic {
 public:
  virtual ~FormLogic() = default;
  virtual void Shown(FormView& view) = 0;
  virtual void Changed(FormView& view, std::string_view control) = 0;
  // OK pressed: true closes the form with Ok, false keeps it open.
  virtual bool OkPressed(FormView& view) = 0;
  // A Button, CloseImage, LinkLabel, RadioGroup, Choice, CheckBox or list row was clicked.
  virtual void Clicked(FormView&, std::string_view) {}
  virtual void DoubleClicked(FormView&, std::string_view) {}
  // The close box, Escape or a close image: true lets the form close as Cancel.
  virtual bool CloseRequested(FormView&) { return true; }
  // Any close, at once, also inside a call of the logic still running: what
  // waits in that call ends now. No click or tick follows.
  virtual void Closing(FormView&) {}
  // The form is going away (every way out), once the logic's outermost call
  // has returned; its view is still valid.
  virtual void Closed(FormView&) {}
};

// A form shown without a modal loop (ShowForm). The logic must outlive it:
// the owner waits for Closed() before it lets the logic go.
class ShownForm {
 public:
  virtual ~ShownForm() = default;
  // Set once the form is gone from the screen and its logic is no longer
  // called: after Closed, which waits for the logic's running calls.
  virtual Event& Closed() = 0;
  virtual ModalResult Result() const = 0;
  // The X11 window, for boxes and forms that must stay above it; 0 without one.
  virtual uint64_t WindowId() const = 0;
};

// From any thread: shows the form modally on the window thread and waits for
// it to close. Cancel, the window's close box, Escape, CloseWindows and
// unloading give Cancel; so does the lack of a display. The edits' text
// buffers are wiped before the form goes away.
ModalResult ShowModalForm(const FormSpec& spec, FormLogic& logic);

// The form as it is shown: each label as high as its text needs at its
// width in the toolkit's font, the controls below it moved down and the form
// grown by as much. Window thread only, with a display.
FormSpec FitFormLabels(const FormSpec& spec);

// From any thread but the window thread's own callbacks: shows the form on the
// window thread, modal to the toolkit above the other windows, and returns
// while it is open (its Shown has run). Null without a display. CloseWindows
// and unloading close it as Cancel.
std::shared_ptr<ShownForm> ShowForm(const FormSpec& spec, FormLogic& logic);
// From any thread: closes the form with `result` (nothing when already closed).
void CloseForm(const std::shared_ptr<ShownForm>& form, ModalResult result);

// A label's text as the toolkit draws it: LabelText's mapping, "&&" shows one
// "&" and a lone "&" (an accelerator mark) is dropped.
std::string LabelCaption(std::u16string_view text);
// A button's text: LabelText's mapping; "&" keeps the toolkit's shortcut drawing.
std::string ButtonCaption(std::u16string_view text);

// Wipes a string's characters before it is cleared.
void WipeString(std::string& text);

}  // namespace pvpad::platform
