// The form kit's controls on FLTK.
#include "platform/toolkit/FltkControls.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "PVPad.h"
#include "platform/Codepage.h"
#include "platform/toolkit/FltkParts.h"
#include "platform/WindowThread.h"

namespace pvpad::platform {

// Width in pixels of the text in the list-row font (Helvetica at kFontSize), rounded to the
// nearest pixel; it leaves that font current in FLTK.
int RowTextWidth(std::u16string_view text) {
  fl_font(FL_HELVETICA, fltk::kFontSize);
  const std::string utf8 = Utf16ToUtf8(text);
  return int(fl_width(utf8.c_str(), int(utf8.size())) + 0.5);
}

// The line height of the same font, used to lay out rows.
int RowTextHeight() {
  fl_font(FL_HELVETICA, fltk::kFontSize);
  return fl_height();
}

}  // namespace pvpad::platform

namespace pvpad::platform::fltk {

// Converts a TBitmap to an FLTK RGB picture that the caller owns; an empty bitmap gives nullptr.
// Each pixel is read as a COLORREF with red in the low byte, so 0x00336699 becomes R 0x99, G 0x66,
// B 0x33.
std::unique_ptr<Fl_Image> MakeImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return nullptr;
  const int w = bitmap.Width(), h = bitmap.Height();
  // The size is multiplied in size_t, not int, so width times height times 3 cannot overflow int.
  std::vector<uchar> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = bitmap.Pixel(x, y);  // COLORREF
      uchar* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = uchar(c & 0xFF);
      p[1] = uchar((c >> 8) & 0xFF);
      p[2] = uchar((c >> 16) & 0xFF);
    }
  // The view over our buffer is copied into a picture that owns its pixels.
  Fl_RGB_Image view(rgb.data(), w, h, 3);
  // copy() at the same size duplicates the pixels, so the local rgb buffer may be freed when this
  // returns.
  return std::unique_ptr<Fl_Image>(view.copy(w, h));
}

namespace {

// A picture drawn at the control's top left, reporting a double click; a
// close image adds the hover picture and reports a click as a close request.
class PictureBox final : public Fl_Box {
 public:
  // The spec's bitmaps are converted once here; later changes come only through SetPicture, and
  // the hover picture is never replaced.
  PictureBox(const ControlSpec& s, ControlEvents& events, bool closeBox)
      : Fl_Box(s.x, s.y, s.width, s.height), events_(events), closeBox_(closeBox), name_(s.name) {
    box(FL_NO_BOX);
    if (s.image) image_ = MakeImage(*s.image);
    if (s.hoverImage) hover_ = MakeImage(*s.hoverImage);
  }
  void SetPicture(const TBitmap& bitmap) {
    image_ = MakeImage(bitmap);
    redraw();
  }
  void draw() override {
    // The hover picture is used only when one was given; otherwise the normal picture stays while
    // hovered.
    Fl_Image* shown = hovered_ && hover_ ? hover_.get() : image_.get();
    if (!shown) return;
    // Clipping keeps a picture larger than the control inside its bounds.
    fl_push_clip(x(), y(), w(), h());
    shown->draw(x(), y());
    fl_pop_clip();
  }
  int handle(int event) override {
    if (!closeBox_) {
      if (event != FL_PUSH || Fl::event_button() != FL_LEFT_MOUSE) return Fl_Box::handle(event);
      // event_clicks above 0 marks the second press of a double click. A single left click is
      // taken but reports nothing.
      if (Fl::event_clicks() > 0) events_.OnDoubleClicked(name_);
      return 1;
    }
    switch (event) {
      case FL_ENTER:
        hovered_ = true;
        redraw();
        return 1;
      case FL_LEAVE:
        hovered_ = false;
        redraw();
        return 1;
      case FL_PUSH:
        // Taking the left push is what makes FLTK send the later FL_RELEASE here; pushes from
        // other buttons are refused.
        return Fl::event_button() == FL_LEFT_MOUSE ? 1 : 0;
      case FL_RELEASE:
        // A close is requested only when the button is released over the control, so dragging off
        // first cancels it.
        if (Fl::event_inside(this)) events_.OnCloseRequested();
        return 1;
      default:
        return Fl_Box::handle(event);
    }
  }

 private:
  ControlEvents& events_;
  const bool closeBox_;
  std::string name_;
  bool hovered_ = false;
  std::unique_ptr<Fl_Image> image_, hover_;
};

// Nothing drawn; a left-button drag moves the borderless window.
class DragBar final : public Fl_Box {
 public:
  explicit DragBar(const ControlSpec& s) : Fl_Box(s.x, s.y, s.width, s.height) { box(FL_NO_BOX); }
  int handle(int event) override {
    Fl_Window* win = window();
    if (!win) return Fl_Box::handle(event);
    switch (event) {
      case FL_PUSH:
        if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
        // Keeps the pointer's offset from the window corner, in screen coordinates, so the window
        // follows the pointer without jumping. For example, a window at 100,100 pressed at 130,110
        // keeps 30,10, and a drag to 200,150 puts the window at 170,140.
        xdiv_ = Fl::event_x_root() - win->x();
        ydiv_ = Fl::event_y_root() - win->y();
        return 1;
      case FL_DRAG:
        win->position(Fl::event_x_root() - xdiv_, Fl::event_y_root() - ydiv_);
        return 1;
      case FL_RELEASE:
        // The release is taken so it does not reach the controls underneath.
        return 1;
      default:
        return Fl_Box::handle(event);
    }
  }

 private:
  int xdiv_ = 0, ydiv_ = 0;
};

// An overlay: a flat box with its text centred; it takes the clicks meant for what it covers.
class Panel final : public Fl_Box {
 public:
  explicit Panel(const ControlSpec& s) : Fl_Box(s.x, s.y, s.width, s.height) {
    box(FL_BORDER_BOX);
    color(FL_BACKGROUND_COLOR);
    align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  }
  // Pushes and releases are swallowed here, so the controls the panel covers get no clicks.
  int handle(int event) override { return event == FL_PUSH || event == FL_RELEASE ? 1 : Fl_Box::handle(event); }
};

// Underlined text with the hand cursor over it.
class LinkLabel final : public Fl_Box {
 public:
  LinkLabel(const ControlSpec& s, ControlEvents& events)
      : Fl_Box(s.x, s.y, s.width, s.height), events_(events), name_(s.name) {
    box(FL_NO_BOX);
    align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  }
  void draw() override {
    Fl_Box::draw();
    if (!label()) return;
    fl_font(labelfont(), labelsize());
    int tw = 0, th = 0;
    // fl_measure with a width of 0 gives the size of the text unwrapped; the underline is then cut
    // to the control's width.
    fl_measure(label(), tw, th, 0);
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    // The line is drawn one pixel below the baseline of the first text line, which is the top plus
    // the font's ascent.
    const int base = y() + fl_height() - fl_descent() + 1;
    fl_line(x(), base, x() + std::min(tw, w()) - 1, base);
  }
  int handle(int event) override {
    switch (event) {
      case FL_ENTER:
        // The cursor is set on the window because FLTK cursors belong to windows; FL_LEAVE
        // restores the default.
        if (window()) window()->cursor(FL_CURSOR_HAND);
        return 1;
      case FL_LEAVE:
        if (window()) window()->cursor(FL_CURSOR_DEFAULT);
        return 1;
      case FL_PUSH:
        if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
        events_.OnClicked(name_);
        return 1;
      default:
        return Fl_Box::handle(event);
    }
  }

 private:
  ControlEvents& events_;
  std::string name_;
};

// Rows drawn by the logic's callback (or as text); a click selects, a double click is reported too.
// Rows beyond the control's height scroll: the wheel moves the rows, and the
// selected row is kept in view.
class ListBox final : public Fl_Widget {
 public:
  // An itemHeight below 1 is raised to 1, so the row arithmetic never divides by zero. The items
  // are set before the selection so SetSelection can check its range.
  ListBox(const ControlSpec& s, ControlEvents& events)
      : Fl_Widget(s.x, s.y, s.width, s.height),
        events_(events),
        name_(s.name),
        draw_(s.drawItem),
        drawRow_(s.drawRow),
        itemHeight_(std::max(1, s.itemHeight)) {
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    SetItems(s.items);
    SetSelection(s.selection);
  }
  void SetItems(const std::vector<std::u16string>& items) {
    items_.clear();
    for (const auto& i : items) items_.push_back(ButtonCaption(i));
    // A selection past the new end is cleared. One still in range is kept, even when it now names
    // a different item.
    if (selection_ >= int(items_.size())) selection_ = -1;
    // Clamps the scroll position to the new item count.
    ScrollTo(top_);
    redraw();
  }
  int Selection() const { return selection_; }
  void SetSelection(int index) {
    // Any index out of range, including -1, clears the selection.
    selection_ = index >= 0 && index < int(items_.size()) ? index : -1;
    if (selection_ >= 0) ShowRow(selection_);
    redraw();
  }
  void draw() override {
    draw_box();
    const int bx = x() + Fl::box_dx(box()), by = y() + Fl::box_dy(box());
    const int bw = w() - Fl::box_dw(box()), bh = h() - Fl::box_dh(box());
    fl_push_clip(bx, by, bw, bh);
    // Rows are drawn from top_ while a row's top still lies inside the inner height, so a partly
    // shown last row is drawn and clipped.
    for (int i = top_; i < int(items_.size()) && (i - top_) * itemHeight_ < bh; ++i) {
      const int ry = by + (i - top_) * itemHeight_;
      const bool selected = i == selection_;
      // The first drawer set wins: drawRow (background, glyph and lines), then drawItem (a
      // bitmap), then plain item text with a selection fill.
      if (drawRow_) {
        DrawRow(drawRow_(i, bw, itemHeight_, selected), bx, ry, bw);
        continue;
      }
      if (draw_) {
        TBitmap row = draw_(i, bw, itemHeight_, selected);
        if (auto image = MakeImage(row)) image->draw(bx, ry);
        continue;
      }
      if (selected) {
        fl_color(FL_SELECTION_COLOR);
        fl_rectf(bx, ry, bw, itemHeight_);
      }
      fl_color(selected ? fl_contrast(FL_BLACK, FL_SELECTION_COLOR) : FL_BLACK);
      fl_font(FL_HELVETICA, kFontSize);
      fl_draw(items_[size_t(i)].c_str(), bx + 2, ry, bw - 4, itemHeight_, FL_ALIGN_LEFT, nullptr, 0);
    }
    fl_pop_clip();
  }
  int handle(int event) override {
    if (event == FL_MOUSEWHEEL) {
      // Moves by event_dy rows; ScrollTo clamps the result to the valid range.
      ScrollTo(top_ + Fl::event_dy());
      return 1;
    }
    // The release is taken to pair with the push; other events go to the base class.
    if (event != FL_PUSH) return event == FL_RELEASE ? 1 : Fl_Widget::handle(event);
    // For example, an itemHeight of 16, top_ of 3 and a pointer 40 pixels below the inner top give
    // 3 + 2, row 5. A click below the last item changes nothing but is still taken.
    const int row = top_ + (Fl::event_y() - y() - Fl::box_dy(box())) / itemHeight_;
    if (row >= top_ && row < int(items_.size())) {
      SetSelection(row);
      // The selection is set before either report, so a handler reads the row that was clicked.
      if (Fl::event_clicks() > 0) {
        events_.OnDoubleClicked(name_);
      } else {
        events_.OnClicked(name_);
      }
    }
    return 1;
  }

 private:
  // Whole rows that fit; at least one.
  int VisibleRows() const { return std::max(1, (h() - Fl::box_dh(box())) / itemHeight_); }
  // Limits top to 0 through count minus visible rows, so the last page stays full; with 10 items
  // and 4 visible, top is at most 6. It redraws only on a change.
  void ScrollTo(int top) {
    const int last = std::max(0, int(items_.size()) - VisibleRows());
    const int clamped = std::clamp(top, 0, last);
    if (clamped == top_) return;
    top_ = clamped;
    redraw();
  }
  // Scrolls as little as needed: a row above comes to the top, a row below comes to the bottom.
  // For example, top 0, 4 visible and row 6 give top 3.
  void ShowRow(int row) {
    if (row < top_)
      ScrollTo(row);
    else if (row >= top_ + VisibleRows())
      ScrollTo(row - VisibleRows() + 1);
  }

  ControlEvents& events_;
  std::string name_;
  // The background fills the whole row width and the glyph sits at its offset inside the row. Each
  // line's y is the top of its text, and the baseline is found by adding the font's ascent.
  void DrawRow(const RowDrawing& row, int rx, int ry, int rw) {
    fl_color(FromColorRef(row.background));
    fl_rectf(rx, ry, rw, itemHeight_);
    if (row.glyph)
      if (auto image = MakeImage(*row.glyph)) image->draw(rx + row.glyphX, ry + row.glyphY);
    fl_font(FL_HELVETICA, kFontSize);
    fl_color(FromColorRef(row.textColor));
    for (const RowLine& line : row.lines)
      fl_draw(Utf16ToUtf8(line.text).c_str(), rx + line.x, ry + line.y + fl_height() - fl_descent());
  }

  DrawItemFn draw_;
  DrawRowFn drawRow_;
  int itemHeight_;
  std::vector<std::string> items_;
  int selection_ = -1;
  int top_ = 0;  // the first row shown
};

// The raster behind a host canvas descriptor: the driver draws between lock
// and unlock (our mutex); `changed` posts a redraw to the window thread. The
// state outlives the widget while a posted redraw still refers to it.
struct CanvasState {
  // Guards the raster: the driver holds it between lock and unlock, and SetPicture and draw take
  // it as well.
  std::mutex mutex;
  TBitmap raster;
  // The descriptor handed to the host; its pixels and stride point into the raster in place.
  PVCanvas canvas{};
  Fl_Widget* widget = nullptr;  // window thread only; cleared when the widget goes
  // Lets the C callbacks, which get only the raw pointer, build weak references for work they
  // post.
  std::weak_ptr<CanvasState> self;
};

// user is the CanvasState pointer stored in canvas.user.
void CanvasLock(void* user) { static_cast<CanvasState*>(user)->mutex.lock(); }
void CanvasUnlock(void* user) { static_cast<CanvasState*>(user)->mutex.unlock(); }
// A caller on any thread posts only a weak reference. A redraw that runs after the state is gone,
// or after the widget has cleared its pointer, does nothing.
void CanvasChanged(void* user) {
  std::weak_ptr<CanvasState> weak = static_cast<CanvasState*>(user)->self;
  PostToWindowThread([weak] {
    if (auto state = weak.lock())
      if (state->widget) state->widget->redraw();
  });
}

class CanvasImage final : public Fl_Widget {
 public:
  // The raster is at least 1x1, and every byte starts as 0xFF, which is white.
  explicit CanvasImage(const ControlSpec& s) : Fl_Widget(s.x, s.y, s.width, s.height) {
    state_ = std::make_shared<CanvasState>();
    state_->self = state_;
    state_->widget = this;
    state_->raster = TBitmap(std::max(1, s.width), std::max(1, s.height), 32);
    for (int y = 0; y < state_->raster.Height(); ++y)
      std::fill_n(state_->raster.Row(y), size_t(state_->raster.Stride()), uint8_t(0xFF));
    PVCanvas& c = state_->canvas;
    c.size = sizeof(PVCanvas);
    c.width = state_->raster.Width();
    c.height = state_->raster.Height();
    c.stride = state_->raster.Stride();
    c.bitsPerPixel = 32;
    // The raster is only assigned here and is written later through SetPixel, so pixels stays
    // valid for the life of the widget.
    c.pixels = state_->raster.Row(0);
    c.lock = &CanvasLock;
    c.unlock = &CanvasUnlock;
    c.changed = &CanvasChanged;
    c.user = state_.get();
  }
  // Clears the back pointer, so a posted redraw that still holds the state finds no widget.
  ~CanvasImage() override { state_->widget = nullptr; }
  const PVCanvas* Canvas() const { return &state_->canvas; }
  // The picture copied into the raster (under the canvas lock), the rest white.
  void SetPicture(const TBitmap& picture) {
    {
      // Taking the driver's lock keeps the picture from mixing with a frame the driver is drawing.
      std::scoped_lock hold(state_->mutex);
      TBitmap& r = state_->raster;
      for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
          r.SetPixel(x, y, x < picture.Width() && y < picture.Height() ? picture.Pixel(x, y) : 0x00FFFFFFu);
    }
    redraw();
  }
  void draw() override {
    std::unique_ptr<Fl_Image> image;
    {
      std::scoped_lock hold(state_->mutex);
      // Only the copy is made under the lock, so the driver is blocked for the copy and not for
      // the drawing.
      image = MakeImage(state_->raster);
    }
    if (image) image->draw(x(), y());
  }

 private:
  std::shared_ptr<CanvasState> state_;
};

// The width a Choice is shown at: its own, or what its items and sizing
// texts need to show whole in its font.
int ChoiceWidth(const ControlSpec& choice) {
  // Fl_Choice draws its value 3 pixels inside its sunken frame and clips it
  // at its arrow button (at most 20 pixels wide) and the frame's right side.
  constexpr int kTextInset = 3;
  constexpr int kArrowMax = 20;
  // The arrow takes the inner height, capped at 20. For example, with a widest text of 80, a frame
  // of 2 and an arrow of 20, the width is 80 + 3 + 4 + 20 = 107, unless the spec is wider.
  const int frame = Fl::box_dx(FL_DOWN_BOX);
  const int arrow = std::min(kArrowMax, choice.height - 2 * Fl::box_dy(FL_DOWN_BOX));
  fl_font(kChoiceFont, kFontSize);
  int widest = 0;
  // sizingItems are only measured here; they are never shown.
  for (const auto* texts : {&choice.items, &choice.sizingItems})
    for (const std::u16string& text : *texts) {
      const std::string caption = LabelCaption(text);
      // Rounded up, so a fractional width never loses a pixel.
      widest = std::max(widest, int(std::ceil(fl_width(caption.c_str(), int(caption.size())))));
    }
  return std::max(choice.width, widest + kTextInset + 2 * frame + arrow);
}

// A menu of fixed items: built by hand, so "/", "_" and "&" in an item are no menu syntax.
class Choice final : public Fl_Choice {
 public:
  Choice(const ControlSpec& s, ControlEvents& events)
      : Fl_Choice(s.x, s.y, ChoiceWidth(s), s.height), events_(events) {
    name_ = s.name;
    labelsize(kFontSize);
    textfont(kChoiceFont);
    textsize(kFontSize);
    SetItems(s.items);
    // An out-of-range initial selection leaves FLTK's own default value.
    if (s.selection >= 0 && s.selection < int(texts_.size())) value(s.selection);
    // A pick reports OnChanged and then OnClicked, in that order.
    callback([](Fl_Widget* w, void*) {
      auto* self = static_cast<Choice*>(w);
      self->events_.OnChanged(self->name_);
      self->events_.OnClicked(self->name_);
    });
  }
  void SetItems(const std::vector<std::u16string>& items) {
    // The old index is restored over the new items only if it is still in range.
    const int old = value();
    // The menu is detached first, because the widget points into texts_ and menu_, which are
    // rebuilt below.
    menu(nullptr);
    texts_.clear();
    for (const auto& i : items) texts_.push_back(LabelCaption(i));
    // The extra zeroed item, with null text, ends the menu as FLTK requires; only the text of each
    // item is filled in.
    menu_.assign(texts_.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < texts_.size(); ++i) menu_[i].text = texts_[i].c_str();
    menu(menu_.data());
    if (old >= 0 && old < int(texts_.size())) value(old);
  }

 private:
  ControlEvents& events_;
  std::string name_;
  std::vector<std::string> texts_;
  std::vector<Fl_Menu_Item> menu_;
};

constexpr int kRadioMarkWidth = 24;  // the round mark and the gaps beside its text

class RadioGroup final : public Fl_Group {
 public:
  // end() is called at once so the group takes no widgets made after it; its buttons are added
  // only by SetItems.
  RadioGroup(const ControlSpec& s, ControlEvents& events) : Fl_Group(s.x, s.y, s.width, s.height), events_(events) {
    name_ = s.name;
    end();
    SetItems(s.items);
    SetSelection(s.selection);
  }
  // Removing the buttons first means only buttons_ frees them, not Fl_Group's destructor.
  ~RadioGroup() override { clear(); }
  void SetItems(const std::vector<std::u16string>& items) {
    clear();
    buttons_.clear();
    const int n = int(items.size());
    // The row height h/n is held between 18 and 24; a height of 60 with 2 items gives 24, and with
    // 4 items gives 18.
    const int rowH = items.empty() ? 0 : std::max(18, std::min(24, h() / n));
    // A group too low for a column of buttons lays them out in one row, each
    // as wide as its text needs (an empty item takes no room) and smaller.
    const bool inRow = n > 1 && rowH * n > h();
    // For example, a height of 40 with 3 items gives rowH 18, and 54 > 40, so the buttons go in
    // one row.
    const int rowFont = kFontSize - 2;
    std::vector<int> widths(items.size(), 0);
    if (inRow) {
      fl_font(FL_HELVETICA, rowFont);
      for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].empty()) widths[i] = int(fl_width(ButtonCaption(items[i]).c_str())) + kRadioMarkWidth;
    }
    int left = x();
    for (size_t i = 0; i < items.size(); ++i) {
      // In a row, each button spans the group's height, starts where the last one ended and is at
      // least 1 pixel wide. In a column, each button is full width and rowH tall.
      auto button = inRow ? std::make_unique<Fl_Round_Button>(left, y(), std::max(widths[i], 1), h())
                          : std::make_unique<Fl_Round_Button>(x(), y() + int(i) * rowH, w(), rowH);
      left += widths[i];
      // An empty item keeps its place but is hidden, so the button indices still match the items.
      if (items[i].empty()) button->hide();
      button->type(FL_RADIO_BUTTON);
      button->labelsize(inRow ? rowFont : kFontSize);
      button->copy_label(ButtonCaption(items[i]).c_str());
      button->callback(
          [](Fl_Widget* w, void*) {
            // The parent is this group, because add() below puts the button in it.
            auto* self = static_cast<RadioGroup*>(w->parent());
            self->events_.OnChanged(self->name_);
            self->events_.OnClicked(self->name_);
          },
          nullptr);
      // The group only refers to the button; buttons_ owns it.
      add(button.get());
      buttons_.push_back(std::move(button));
    }
    redraw();
  }
  // The first button that is set, or -1 when none is.
  int Selection() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (buttons_[i]->value()) return int(i);
    return -1;
  }
  void SetSelection(int index) {
    // An index that matches no button, such as -1, clears them all.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->value(int(i) == index ? 1 : 0);
  }

 private:
  // Leaves the group before the buttons are freed.
  void clear() {
    // remove() only detaches the buttons; buttons_ still owns and frees them.
    for (auto& b : buttons_) remove(b.get());
  }
  ControlEvents& events_;
  std::string name_;
  std::vector<std::unique_ptr<Fl_Round_Button>> buttons_;
};

class ClickButton final : public Fl_Button {
 public:
  ClickButton(const ControlSpec& s, ControlEvents& events) : Fl_Button(s.x, s.y, s.width, s.height), events_(events) {
    name_ = s.name;
    align(FL_ALIGN_CENTER | FL_ALIGN_WRAP);
    if (s.image) SetGlyph(*s.image);
    callback([](Fl_Widget* w, void*) {
      auto* self = static_cast<ClickButton*>(w);
      self->events_.OnClicked(self->name_);
    });
  }
  void SetGlyph(const TBitmap& bitmap) {
    // The button only points at the picture and glyph_ keeps it alive; an empty bitmap gives
    // nullptr and removes the picture.
    glyph_ = MakeImage(bitmap);
    image(glyph_.get());
    align(FL_ALIGN_CENTER | FL_ALIGN_IMAGE_NEXT_TO_TEXT);
    redraw();
  }

 private:
  ControlEvents& events_;
  std::string name_;
  std::unique_ptr<Fl_Image> glyph_;
};

class CheckBox final : public Fl_Check_Button {
 public:
  CheckBox(const ControlSpec& s, ControlEvents& events) : Fl_Check_Button(s.x, s.y, s.width, s.height), events_(events) {
    name_ = s.name;
    value(s.checked ? 1 : 0);
    callback([](Fl_Widget* w, void*) {
      auto* self = static_cast<CheckBox*>(w);
      self->events_.OnChanged(self->name_);
      self->events_.OnClicked(self->name_);
    });
  }

 private:
  ControlEvents& events_;
  std::string name_;
};

// These kinds show their text as a label, with the spec's weight and colour.
bool IsLabelKind(ControlKind kind) {
  return kind == ControlKind::Label || kind == ControlKind::Panel || kind == ControlKind::LinkLabel;
}

}  // namespace

// Builds the widget for one spec and gives it to the caller. Any kind not listed below, Label
// among them, gives nullptr.
std::unique_ptr<Fl_Widget> MakeControl(const ControlSpec& s, ControlEvents& events) {
  std::unique_ptr<Fl_Widget> w;
  switch (s.kind) {
    case ControlKind::Image: w = std::make_unique<PictureBox>(s, events, false); break;
    case ControlKind::CloseImage: w = std::make_unique<PictureBox>(s, events, true); break;
    case ControlKind::DragBar: w = std::make_unique<DragBar>(s); break;
    case ControlKind::Panel: w = std::make_unique<Panel>(s); break;
    case ControlKind::LinkLabel: w = std::make_unique<LinkLabel>(s, events); break;
    case ControlKind::ListBox: w = std::make_unique<ListBox>(s, events); break;
    case ControlKind::CanvasImage: w = std::make_unique<CanvasImage>(s); break;
    case ControlKind::Choice: w = std::make_unique<Choice>(s, events); break;
    case ControlKind::RadioGroup: w = std::make_unique<RadioGroup>(s, events); break;
    case ControlKind::Button: w = std::make_unique<ClickButton>(s, events); break;
    case ControlKind::CheckBox: w = std::make_unique<CheckBox>(s, events); break;
    case ControlKind::Output: {
      auto out = std::make_unique<Fl_Output>(s.x, s.y, s.width, s.height);
      out->textsize(kFontSize);
      w = std::move(out);
      break;
    }
    default: return nullptr;
  }
  // A font size of 0 or less means kFontSize.
  w->labelsize(s.fontSize > 0 ? s.fontSize : kFontSize);
  if (IsLabelKind(s.kind)) {
    // middle drops the top alignment, so the text is centred vertically while staying inside.
    if (s.middle) w->align((w->align() & ~unsigned(FL_ALIGN_TOP)) | FL_ALIGN_INSIDE);
    w->labelfont(s.bold ? FL_HELVETICA_BOLD : FL_HELVETICA);
    w->labelcolor(FromColorRef(s.color));
  }
  SetControlText(*w, s.kind, s.text);
  return w;
}

// Output shows the text as its value; buttons, check boxes and label kinds show it as a caption.
// The other listed kinds ignore the text and return without a redraw.
void SetControlText(Fl_Widget& widget, ControlKind kind, const std::u16string& text) {
  switch (kind) {
    case ControlKind::Output:
      static_cast<Fl_Output&>(widget).value(Utf16ToUtf8(text).c_str());
      return;
    case ControlKind::Image:
    case ControlKind::CloseImage:
    case ControlKind::DragBar:
    case ControlKind::ListBox:
    case ControlKind::CanvasImage:
    case ControlKind::Choice:
    case ControlKind::RadioGroup:
    case ControlKind::QuestionIcon:
    case ControlKind::SecretEdit:
      return;
    case ControlKind::Button:
    case ControlKind::OkButton:
    case ControlKind::CancelButton:
    case ControlKind::CheckBox:
      widget.copy_label(ButtonCaption(text).c_str());
      break;
    case ControlKind::Label:
    case ControlKind::Panel:
    case ControlKind::LinkLabel:
      widget.copy_label(LabelCaption(text).c_str());
      break;
  }
  // The whole window is redrawn, not only the widget; a widget in no window is left as it is.
  if (Fl_Window* win = widget.window()) win->redraw();
}

// The casts are unchecked, so the kind must match the class that MakeControl made; other kinds
// ignore the image.
void SetControlImage(Fl_Widget& widget, ControlKind kind, const TBitmap& image) {
  if (kind == ControlKind::Image || kind == ControlKind::CloseImage) static_cast<PictureBox&>(widget).SetPicture(image);
  if (kind == ControlKind::Button) static_cast<ClickButton&>(widget).SetGlyph(image);
  if (kind == ControlKind::CanvasImage) static_cast<CanvasImage&>(widget).SetPicture(image);
}

void SetControlItems(Fl_Widget& widget, ControlKind kind, const std::vector<std::u16string>& items) {
  if (kind == ControlKind::Choice) static_cast<Choice&>(widget).SetItems(items);
  if (kind == ControlKind::RadioGroup) static_cast<RadioGroup&>(widget).SetItems(items);
  if (kind == ControlKind::ListBox) static_cast<ListBox&>(widget).SetItems(items);
}

int ControlSelection(const Fl_Widget& widget, ControlKind kind) {
  // Fl_Choice gives -1 when nothing is chosen.
  if (kind == ControlKind::Choice) return static_cast<const Choice&>(widget).value();
  if (kind == ControlKind::RadioGroup) return static_cast<const RadioGroup&>(widget).Selection();
  if (kind == ControlKind::ListBox) return static_cast<const ListBox&>(widget).Selection();
  return -1;
}

void SetControlSelection(Fl_Widget& widget, ControlKind kind, int index) {
  if (kind == ControlKind::Choice) {
    auto& choice = static_cast<Choice&>(widget);
    // size() counts the ending item, hence the -1. An out-of-range index leaves a Choice
    // unchanged, while a radio group or list clears its selection.
    if (index >= 0 && index < choice.size() - 1) choice.value(index);
  }
  if (kind == ControlKind::RadioGroup) static_cast<RadioGroup&>(widget).SetSelection(index);
  if (kind == ControlKind::ListBox) static_cast<ListBox&>(widget).SetSelection(index);
}

bool ControlChecked(const Fl_Widget& widget, ControlKind kind) {
  // Any other kind reads as unchecked.
  return kind == ControlKind::CheckBox && static_cast<const Fl_Check_Button&>(widget).value() != 0;
}

void SetControlChecked(Fl_Widget& widget, ControlKind kind, bool checked) {
  if (kind == ControlKind::CheckBox) static_cast<Fl_Check_Button&>(widget).value(checked ? 1 : 0);
}

// Only canvas widgets have a descriptor, and it lives as long as the widget's state.
const PVCanvas* ControlCanvas(Fl_Widget& widget, ControlKind kind) {
  return kind == ControlKind::CanvasImage ? static_cast<CanvasImage&>(widget).Canvas() : nullptr;
}

}  // namespace pvpad::platform::fltk
