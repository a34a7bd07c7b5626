/*
 * Records every box it is asked to show and answers it, taking one mutex throughout, so a test
 * thread can read the record while another thread shows boxes.
 */
#include "platform/testing/RecordingMessageSink.h"

namespace pvpad::platform {

MessageAnswer RecordingMessageSink::Show(const MessageRequest& request) {
  std::scoped_lock lock(mutex_);
  shown.push_back(request);
  // With no answer set by AnswerWith, or after AnswerWith(nullopt), the request's own default
  // answer is returned.
  return answer_.value_or(request.defaultAnswer);
}

std::vector<MessageRequest> RecordingMessageSink::Shown() const {
  std::scoped_lock lock(mutex_);
  return shown;
}

void RecordingMessageSink::AnswerWith(std::optional<MessageAnswer> answer) {
  std::scoped_lock lock(mutex_);
  answer_ = answer;
}

}  // namespace pvpad::platform
