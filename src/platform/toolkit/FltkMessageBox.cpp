/*
 * Shows a modal message box with FLTK and returns the answer the user chose. The layout is worked
 * out from the measured text first: an optional icon on the left, the wrapped text beside it, and
 * a row of equal buttons below. Each button's callback writes its answer into one Pressed record
 * on the stack, and the window's close callback only sets that record's done flag. The UiThread
 * then serves events until done is set; if that wait does not end answered, the request's close
 * answer is returned instead.
 */
#include "platform/FltkMessageBox.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/toolkit/FltkParts.h"
#include "platform/LabelText.h"
#include "platform/ToolkitLoop.h"
#include "platform/UiThread.h"

namespace pvpad::platform {
namespace {

using L = MessageBoxLayout;
constexpr int kIconSize = 50;
constexpr int kTextWidth = 360;

struct IconLook {
  const char* symbol;
  Fl_Color color;
};

// A request with no icon gets a null symbol, which leaves out the icon box and starts the text at
// the left margin.
IconLook LookOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return {"X", FL_RED};
    case MessageIcon::Warning: return {"!", FL_DARK_YELLOW};
    case MessageIcon::Information: return {"i", FL_BLUE};
    case MessageIcon::Question: return {"?", FL_BLUE};
    default: break;  // no icon (Xlib's None macro hides the enumerator's name here)
  }
  return {nullptr, FL_BLACK};
}

// An answer outside the five listed ones falls back to the OK text.
std::u16string ButtonText(MessageAnswer answer, const MessageButtonTexts& t) {
  switch (answer) {
    case MessageAnswer::Ok: return t.ok;
    case MessageAnswer::Cancel: return t.cancel;
    case MessageAnswer::Yes: return t.yes;
    case MessageAnswer::No: return t.no;
    case MessageAnswer::Retry: return t.retry;
  }
  return t.ok;
}

// Filled by the button and close callbacks while the event loop runs; answer starts as the
// request's close answer, so closing the window leaves that answer in place.
struct Pressed {
  bool done = false;
  MessageAnswer answer = MessageAnswer::Ok;
};

// Gives each button its own callback argument: the shared Pressed record plus the answer that
// button stands for.
struct ButtonData {
  Pressed* pressed;
  MessageAnswer answer;
};

void OnButton(Fl_Widget*, void* data) {
  auto* d = static_cast<ButtonData*>(data);
  d->pressed->answer = d->answer;
  d->pressed->done = true;
}

}  // namespace

MessageAnswer ShowFltkMessageBox(UiThread& thread, const MessageRequest& request, const MessageButtonTexts& texts) {
  // Drawn as written: a CR as a line break, '@' as itself.
  const std::string text = LabelText(Utf16ToUtf8(request.text));
  const IconLook look = LookOf(request.icon);
  const std::vector<MessageAnswer> answers = ButtonAnswers(request.buttons);
  const int count = int(answers.size());

  // The measuring font and size match the body label's, so the measured height is the height the
  // label actually draws.
  fl_font(FL_HELVETICA, fltk::kFontSize);
  int textW = kTextWidth, textH = 0;
  // With textW preset to 360, fl_measure wraps the text at that width and returns the size it
  // actually used in textW and textH.
  fl_measure(text.c_str(), textW, textH);
  // A left-aligned label is drawn 3 pixels in from each side of its box.
  textW = std::max(textW, 100) + 6;
  const int textX = look.symbol ? L::kMargin * 2 + kIconSize : L::kMargin;
  // The body row is at least as tall as the icon, so a one-line message still leaves room for the
  // icon.
  const int bodyH = std::max(textH, look.symbol ? kIconSize : 0);
  const int buttonsW = count * (L::kButtonWidth + L::kMargin) + L::kMargin;
  // The window takes the wider of the icon-and-text row and the button row, so many buttons can
  // widen a short message.
  const int width = std::max(textX + textW + L::kMargin, buttonsW);
  // One margin above the body, two between the body and the buttons, and one below the buttons.
  const int height = L::kMargin + bodyH + 2 * L::kMargin + L::kButtonHeight + L::kMargin;

  Pressed pressed;
  pressed.answer = CloseAnswer(request);
  Fl_Double_Window window(width, height);
  window.copy_label(Utf16ToUtf8(request.caption).c_str());
  window.set_modal();
  window.end();
  window.callback([](Fl_Widget*, void* data) { static_cast<Pressed*>(data)->done = true; }, &pressed);

  // Destroyed before the window; each leaves it as it goes.
  std::vector<std::unique_ptr<Fl_Widget>> widgets;
  // This vector is sized once before any callback takes an address into it, so the pointers handed
  // to the buttons never move.
  std::vector<ButtonData> data(answers.size());
  if (look.symbol) {
    auto icon = std::make_unique<Fl_Box>(L::kMargin, L::kMargin, kIconSize, kIconSize);
    fltk::StyleIcon(*icon, look.symbol, look.color);
    window.add(icon.get());
    widgets.push_back(std::move(icon));
  }
  auto body = std::make_unique<Fl_Box>(textX, L::kMargin, textW, bodyH);
  body->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  body->labelsize(fltk::kFontSize);
  body->copy_label(text.c_str());
  window.add(body.get());
  widgets.push_back(std::move(body));

  const auto defaultIt = std::find(answers.begin(), answers.end(), request.defaultAnswer);
  // If the default answer is not among the buttons, the first button becomes the default.
  const int defaultIndex = defaultIt == answers.end() ? 0 : int(defaultIt - answers.begin());
  for (int i = 0; i < count; ++i) {
    const int x = L::ButtonX(width, count, i), y = L::ButtonY(height);
    std::unique_ptr<Fl_Button> button;
    if (i == defaultIndex) {
      // Fl_Return_Button also responds to the Enter key, which is what makes it the default.
      button = std::make_unique<Fl_Return_Button>(x, y, L::kButtonWidth, L::kButtonHeight);
    } else {
      button = std::make_unique<Fl_Button>(x, y, L::kButtonWidth, L::kButtonHeight);
    }
    button->labelsize(fltk::kFontSize);
    button->copy_label(LabelText(Utf16ToUtf8(ButtonText(answers[size_t(i)], texts))).c_str());
    data[size_t(i)] = {&pressed, answers[size_t(i)]};
    button->callback(OnButton, &data[size_t(i)]);
    window.add(button.get());
    widgets.push_back(std::move(button));
  }

  // The generation is read before the window is shown and passed to ServeUntil along with the done
  // test.
  const unsigned generation = thread.CloseGeneration();
  fltk::ShowAbove(window, request.owner);
  const bool answered = thread.ServeUntil([&] { return pressed.done; }, generation);
  // The window is hidden and flushed before the stack objects it refers to are destroyed on
  // return.
  window.hide();
  toolkit::Flush();  // nothing on a lost display
  return answered ? pressed.answer : CloseAnswer(request);
}

void BeepFltk() { fl_beep(FL_BEEP_MESSAGE); }

}  // namespace pvpad::platform
