#pragma once
// Message boxes. Without a display nothing is shown: the box is logged and the
// default answer returned. Tests install a recording sink.
#include <mutex>
#include <optional>
#include <string>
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
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual MessageAnswer Show(const MessageRequest& request) = 0;
};

MessageAnswer ShowMessage(const MessageRequest& request);
// Installs a sink (nullptr restores the default); the caller keeps ownership.
void InstallMessageSink(MessageSink* sink);

// Records every box and answers with its default (or the answer set by
// AnswerWith); for tests. `shown` may be read once no box is being shown;
// Shown() copies it under the lock at any time.
class RecordingMessageSink : public MessageSink {
 public:
  MessageAnswer Show(const MessageRequest& request) override;
  std::vector<MessageRequest> Shown() const;
  void AnswerWith(std::optional<MessageAnswer> answer);
  std::vector<MessageRequest> shown;

 private:
  mutable std::mutex mutex_;
  std::optional<MessageAnswer> answer_;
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
