#pragma once
// Errors of the library: each failed call stores its four texts under a new
// handle that the exception getters describe afterwards.
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace padcom {

// Thrown inside the library; the exported entry turns it into a handle.
struct TPcError : std::runtime_error {
  TPcError(uint32_t code, std::string name, std::string message)
      : std::runtime_error(message), Code(code), Name(std::move(name)) {}
  uint32_t Code;
  std::string Name;
};

// A failure whose handle the exception getters refuse to describe.
struct TPcUndescribable : TPcError {
  TPcUndescribable() : TPcError(0, "", "") {}
};

// Codes and names of the library's errors.
inline constexpr uint32_t kErrInvalidDevice = 2;
inline constexpr uint32_t kErrInvalidEndPoint = 3;
inline constexpr uint32_t kErrInvalidParameter = 4;
inline constexpr uint32_t kErrIo = 5;
inline constexpr uint32_t kErrNotInitialized = 6;
inline constexpr uint32_t kErrInternal = 7;
inline constexpr uint32_t kErrInjected = 8;
inline constexpr const char* kErrorType = "PvPadComException";

[[noreturn]] void Fail(uint32_t code, const std::string& message);

struct TErrorRecord {
  uint32_t Handle = 0;
  bool Describable = true;
  std::string Type, Name, Message;
  uint32_t Code = 0;
};

class TErrorStore {
 public:
  static constexpr std::size_t kMaxKeptErrors = 4096;
  uint32_t Add(const TPcError& error, bool describable);
  // False when the handle is unknown or was made undescribable.
  bool Find(uint32_t handle, TErrorRecord& out);
  void Clear();

 private:
  std::mutex m_mutex;
  std::deque<TErrorRecord> m_records;
  uint32_t m_next = 1;
};

TErrorStore& Errors();
// At the library's unloading only.
void DestroyErrors();

}  // namespace padcom
