#include "platform/MessageBox.h"

#include <atomic>

#include "frame/FileLog.h"
#include "platform/Codepage.h"

namespace pvpad::platform {
namespace {

std::atomic<MessageSink*> g_sink{nullptr};

// No display: the box is logged and answered with its default.
MessageAnswer ShowWithoutDisplay(const MessageRequest& request) {
  GetFileLog().AddLine("MessageBox: " + Utf16ToUtf8(request.caption) + ": " + Utf16ToUtf8(request.text));
  return request.defaultAnswer;
}

}  // namespace

MessageAnswer ShowMessage(const MessageRequest& request) {
  MessageSink* sink = g_sink.load(std::memory_order_acquire);
  return sink ? sink->Show(request) : ShowWithoutDisplay(request);
}

void InstallMessageSink(MessageSink* sink) { g_sink.store(sink, std::memory_order_release); }

MessageAnswer RecordingMessageSink::Show(const MessageRequest& request) {
  std::scoped_lock lock(mutex_);
  shown.push_back(request);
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
