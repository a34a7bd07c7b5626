#pragma once
// Message boxes. With a display the box is shown on the window thread and its
// text and answer logged; without one nothing is shown: the box is logged and
// the default answer returned. Tests install a recording sink
// (platform/testing/RecordingMessageSink.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad::platform {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

struct MessageRequest {
  std::u16string text;
  std::u16string caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  MessageAnswer defaultAnswer = MessageAnswer::Ok;
  bool systemModal = false;
  uint64_t owner = 0;  // X11 window the box stays above (a form's WindowId); 0 none
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual MessageAnswer Show(const MessageRequest& request) = 0;
  virtual void Beep() {}
};

MessageAnswer ShowMessage(const MessageRequest& request);
// The system's information sound; logged, and heard only with a display.
void InformationBeep();
// Installs a sink (nullptr restores the default); the caller keeps ownership.
void InstallMessageSink(MessageSink* sink);

// Where the boxes and the window layer write their log lines. The file log
// installs its writer when it is linked in; without one the lines are dropped.
using MessageLogHook = void (*)(std::string_view line) noexcept;
void InstallMessageLog(MessageLogHook hook);

// The answer's name in the log: "OK", "Cancel", "Yes", "No", "Retry".
const char* AnswerName(MessageAnswer answer);

// The buttons' texts in the current language (English until set).
struct MessageButtonTexts {
  std::u16string ok = u"OK", cancel = u"Cancel", yes = u"Yes", no = u"No", retry = u"Retry";
};
void SetMessageButtonTexts(const MessageButtonTexts& texts);
MessageButtonTexts CurrentMessageButtonTexts();

// The answers of a request's buttons, left to right.
std::vector<MessageAnswer> ButtonAnswers(MessageButtons buttons);
// The answer of the window's close box and Escape: Cancel when there is a
// Cancel button, OK for a lone OK button, else the default answer.
MessageAnswer CloseAnswer(const MessageRequest& request);
// The layout of a shown box, for the box itself and for tests that click it.
struct MessageBoxLayout {
  static constexpr int kButtonWidth = 90, kButtonHeight = 25, kMargin = 10;
  // Left edge of button `index` of `count` in a box `windowWidth` wide (right-aligned row).
  static int ButtonX(int windowWidth, int count, int index) {
    return windowWidth - (count - index) * (kButtonWidth + kMargin);
  }
  static int ButtonY(int windowHeight) { return windowHeight - kMargin - kButtonHeight; }
};

// Installs a sink for the life of the object and restores the default.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink& sink) { InstallMessageSink(&sink); }
  ~ScopedMessageSink() { InstallMessageSink(nullptr); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;
};

}  // namespace pvpad::platform
