#pragma once
// A refused call inside the library; the entry point turns it into an error handle.
#include <exception>
#include <string>

#include "ErrorStore.h"

namespace vgui {

class TEngineError : public std::exception {
 public:
  TEngineError(TErrorCode code, std::u16string message) : m_code(code), m_message(std::move(message)) {}
  const char* what() const noexcept override { return "vgUiDriver engine error"; }
  TErrorCode Code() const { return m_code; }
  const std::u16string& Message() const { return m_message; }

 private:
  TErrorCode m_code;
  std::u16string m_message;
};

// Quotes a name of the host for a message.
std::u16string Quoted(std::u16string_view name);

}  // namespace vgui
