#include "platform/MessageBox.h"

#include <atomic>

#include "platform/Codepage.h"

namespace pvpad::platform {
namespace {

constinit std::atomic<MessageSink*> g_sink{nullptr};
constinit std::atomic<MessageLogHook> g_log{nullptr};

// No display: the box is logged and answered with its default.
MessageAnswer ShowWithoutDisplay(const MessageRequest& request) {
  if (MessageLogHook log = g_log.load(std::memory_order_acquire))
    log("MessageBox: " + Utf16ToUtf8(request.caption) + ": " + Utf16ToUtf8(request.text));
  return request.defaultAnswer;
}

}  // namespace

MessageAnswer ShowMessage(const MessageRequest& request) {
  MessageSink* sink = g_sink.load(std::memory_order_acquire);
  return sink ? sink->Show(request) : ShowWithoutDisplay(request);
}

void InstallMessageSink(MessageSink* sink) { g_sink.store(sink, std::memory_order_release); }

void InstallMessageLog(MessageLogHook hook) { g_log.store(hook, std::memory_order_release); }

}  // namespace pvpad::platform
