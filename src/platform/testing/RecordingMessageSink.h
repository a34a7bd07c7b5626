#pragma once
// A message sink for tests: records every box and answers with its default (or
// the answer set by AnswerWith).
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/MessageBox.h"

namespace pvpad::platform {

// `shown` may be read once no box is being shown; Shown() copies it under the
// lock at any time.
class RecordingMessageSink : public MessageSink {
 public:
  MessageAnswer Show(const MessageRequest& request) override;
  std::vector<MessageRequest> Shown() const;
  void AnswerWith(std::optional<MessageAnswer> answer);
  void Beep() override { ++beeps; }
  std::atomic<int> beeps{0};
  std::vector<MessageRequest> shown;

 private:
  mutable std::mutex mutex_;
  std::optional<MessageAnswer> answer_;
};

}  // namespace pvpad::platform
