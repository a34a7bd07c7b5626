/*
 * Repeats a caller's open attempt until it succeeds, the try count is used up, or one failure
 * takes over a second, logging each step when asked.
 */
#include "devices/serial/TryOpenPort.h"

#include "base/FileLog.h"
#include "platform/Time.h"

namespace pvpad {
namespace {

constexpr uint32_t kSlowFailureMs = 1000;

}  // namespace

bool TryOpenPort(const PortOpenAttempt& attempt, std::string_view portName, int tries, bool log,
                 std::string_view prefix) {
  const std::string head = std::string(prefix) + ".TryOpenPort: ";
  auto write = [&](const std::string& text) {
    if (log) GetFileLog().AddLine(head + text);
  };
  write("entering.");
  bool open = false;
  int count = 0;
  for (;;) {
    ++count;
    write(tries > 1 ? "opening port, iteration " + std::to_string(count) : std::string("opening port"));
    const uint32_t start = platform::TickCount();
    std::string errorText;
    // An empty attempt function counts as a failed try.
    open = attempt ? attempt(errorText) : false;
    // Unsigned subtraction keeps the duration right across a tick wrap.
    const uint32_t took = platform::TickCount() - start;  // wraps like the tick
    if (open) {
      write("port opened.");
      break;
    }
    if (!errorText.empty()) write("Error opening " + std::string(portName) + ": " + errorText);
    write("OpenTime = " + std::to_string(took));
    // Any `tries` of 1 or less still gets exactly one attempt.
    if (count >= tries || took > kSlowFailureMs) break;
  }
  write("exiting.");
  platform::Sleep(1);
  return open;
}

}  // namespace pvpad
