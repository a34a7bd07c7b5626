/*
 * Builds the pad-maker error from the library's four fields and keeps them next to the what() text
 * composed from them. Copy rebuilds the error from the same fields, so the copy's message matches.
 */
#include "bindings/PvException.h"

#include <utility>

namespace pvpad {

namespace {

std::string ComposeMessage(const std::string& type, const std::string& name, const std::string& message) {
  std::string text;
  // The 3 extra characters are the space and the ": " separator. For example, type "T", name "N"
  // and message "m" give "T N: m".
  text.reserve(type.size() + name.size() + message.size() + 3);
  text.append(type).append(" ").append(name).append(": ").append(message);
  return text;
}

}  // namespace

EPvException::EPvException(std::string p_exceptionType, uint32_t p_exceptionCode, std::string p_exceptionName,
                           std::string p_exceptionMessage)
    : std::runtime_error(ComposeMessage(p_exceptionType, p_exceptionName, p_exceptionMessage)),
      m_exceptionType(std::move(p_exceptionType)),
      m_exceptionCode(p_exceptionCode),
      m_exceptionName(std::move(p_exceptionName)),
      m_exceptionMessage(std::move(p_exceptionMessage)) {}

EPvException::~EPvException() = default;

std::unique_ptr<EPvException> EPvException::Copy() const {
  return std::make_unique<EPvException>(m_exceptionType, m_exceptionCode, m_exceptionName, m_exceptionMessage);
}

}  // namespace pvpad
