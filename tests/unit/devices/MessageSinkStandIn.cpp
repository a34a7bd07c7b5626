// Stand-in for the platform's message boxes until they are built.
#include "platform/MessageBox.h"

namespace pvpad::platform {
namespace {
MessageSink* gSink = nullptr;
}
MessageAnswer ShowMessage(const MessageRequest& request) {
  return gSink ? gSink->Show(request) : request.defaultAnswer;
}
void InstallMessageSink(MessageSink* sink) { gSink = sink; }
MessageAnswer RecordingMessageSink::Show(const MessageRequest& request) {
  shown.push_back(request);
  return request.defaultAnswer;
}
}  // namespace pvpad::platform
