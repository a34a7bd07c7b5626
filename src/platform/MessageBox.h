#pragma once
// Message boxes. Without a display nothing is shown: the box is logged and the
// default answer returned. Tests install a recording sink
// (platform/testing/RecordingMessageSink.h).
#include <string>
#include <string_view>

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
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual MessageAnswer Show(const MessageRequest& request) = 0;
};

MessageAnswer ShowMessage(const MessageRequest& request);
// Installs a sink (nullptr restores the default); the caller keeps ownership.
void InstallMessageSink(MessageSink* sink);

// Where a box shown without a display is written as one line. The file log
// installs its writer when it is linked in; without one the line is dropped.
using MessageLogHook = void (*)(std::string_view line) noexcept;
void InstallMessageLog(MessageLogHook hook);

// Installs a sink for the life of the object and restores the default.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink& sink) { InstallMessageSink(&sink); }
  ~ScopedMessageSink() { InstallMessageSink(nullptr); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;
};

}  // namespace pvpad::platform
