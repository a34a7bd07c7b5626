#pragma once
// The error a pad-maker library reports through an exception handle, with the
// library's own texts. The pad-communication and the dialog library bindings
// raise it; callers catch it per command as any std::exception.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace pvpad {

class EPvException : public std::runtime_error {
 public:
  // Texts are UTF-8. The message is type + " " + name + ": " + message.
  EPvException(std::string p_exceptionType, uint32_t p_exceptionCode, std::string p_exceptionName,
               std::string p_exceptionMessage);
  EPvException(const EPvException& p_toCopy) = default;
  EPvException& operator=(const EPvException&) = default;
  ~EPvException() override;

  const std::string& ExceptionType() const { return m_exceptionType; }
  uint32_t ExceptionCode() const { return m_exceptionCode; }
  const std::string& ExceptionName() const { return m_exceptionName; }
  const std::string& ExceptionMessage() const { return m_exceptionMessage; }

  // A new exception with the same four fields (and so the same message).
  virtual std::unique_ptr<EPvException> Copy() const;

 private:
  std::string m_exceptionType;
  uint32_t m_exceptionCode;
  std::string m_exceptionName;
  std::string m_exceptionMessage;
};

}  // namespace pvpad
