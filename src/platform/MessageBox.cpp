/*
 * Routes message boxes and beeps to an installed MessageSink or, without one, to the toolkit box
 * on the library's window thread, logging each box through an optional hook. The sink and the hook
 * are atomic pointers stored with release and loaded with acquire, so they can be swapped from any
 * thread. Button captions sit in a mutex-guarded store that ShowDefault copies before a box is
 * shown. ButtonAnswers and CloseAnswer derive the answers of a button set.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <mutex>
#include <string>

#include "platform/Codepage.h"
#include "platform/FltkMessageBox.h"
#include "platform/UiLog.h"
#include "platform/UiThread.h"

namespace pvpad::platform {
namespace {

constinit std::atomic<MessageSink*> g_sink{nullptr};
constinit std::atomic<MessageLogHook> g_log{nullptr};

struct ButtonTextStore {
  std::mutex mutex;
  MessageButtonTexts texts;
};

// A function-local static, so the store is built on first use whatever the order of static
// initialisation.
ButtonTextStore& ButtonTexts() {
  static ButtonTextStore store;
  return store;
}

void LogBox(const MessageRequest& request) {
  LogWindowLine("MessageBox: " + Utf16ToUtf8(request.caption) + ": " + Utf16ToUtf8(request.text));
}

// The library's window thread with a display shows the box; anything else
// (no display, a test's window thread) logs it and answers the default.
MessageAnswer ShowDefault(const MessageRequest& request) {
  LogBox(request);
  UiThread& ui = LibraryUiThread();
  // The box is shown only when the caller is itself the library's window thread, compared by
  // address, and that thread has a display.
  if (&CurrentWindowThread() == &ui && ui.HasDisplay()) {
    // Starts at the default so a box that throws still yields the default answer.
    MessageAnswer answer = request.defaultAnswer;
    // Copied before showing, so the texts' mutex is not held while the box is up.
    const MessageButtonTexts texts = CurrentMessageButtonTexts();
    try {
      ui.Run([&] { answer = ShowFltkMessageBox(ui, request, texts); });
    } catch (const std::exception& e) {
      LogWindowLine(std::string("MessageBox: not shown: ") + e.what());
    }
    LogWindowLine(std::string("MessageBox: answer: ") + AnswerName(answer));
    return answer;
  }
  LogWindowLine(std::string("MessageBox: no display, default answer: ") + AnswerName(request.defaultAnswer));
  return request.defaultAnswer;
}

}  // namespace

MessageAnswer ShowMessage(const MessageRequest& request) {
  MessageSink* sink = g_sink.load(std::memory_order_acquire);
  return sink ? sink->Show(request) : ShowDefault(request);
}

void InformationBeep() {
  if (MessageSink* sink = g_sink.load(std::memory_order_acquire)) {
    sink->Beep();
    return;
  }
  LogWindowLine("MessageBeep: information.");
  UiThread& ui = LibraryUiThread();
  // Off the library's window thread or without a display the beep is only logged.
  if (&CurrentWindowThread() == &ui && ui.HasDisplay()) ui.Post([] { BeepFltk(); });
}

void InstallMessageSink(MessageSink* sink) { g_sink.store(sink, std::memory_order_release); }

const char* AnswerName(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
    case MessageAnswer::Retry: return "Retry";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

void SetMessageButtonTexts(const MessageButtonTexts& texts) {
  std::scoped_lock lock(ButtonTexts().mutex);
  ButtonTexts().texts = texts;
}

MessageButtonTexts CurrentMessageButtonTexts() {
  std::scoped_lock lock(ButtonTexts().mutex);
  return ButtonTexts().texts;
}

std::vector<MessageAnswer> ButtonAnswers(MessageButtons buttons) {
  using A = MessageAnswer;
  switch (buttons) {
    case MessageButtons::Ok: return {A::Ok};
    case MessageButtons::OkCancel: return {A::Ok, A::Cancel};
    case MessageButtons::YesNo: return {A::Yes, A::No};
    case MessageButtons::YesNoCancel: return {A::Yes, A::No, A::Cancel};
    case MessageButtons::RetryCancel: return {A::Retry, A::Cancel};
  }
  return {A::Ok};
}

MessageAnswer CloseAnswer(const MessageRequest& request) {
  const auto answers = ButtonAnswers(request.buttons);
  for (MessageAnswer a : answers)
    if (a == MessageAnswer::Cancel) return a;
  // For example YesNo has no Cancel and two buttons, so closing gives the request's default
  // answer; a lone Ok gives Ok.
  if (answers.size() == 1) return answers.front();
  return request.defaultAnswer;
}

void InstallMessageLog(MessageLogHook hook) { g_log.store(hook, std::memory_order_release); }

void LogWindowLine(std::string_view text) {
  if (MessageLogHook log = g_log.load(std::memory_order_acquire)) log(text);
}

}  // namespace pvpad::platform
