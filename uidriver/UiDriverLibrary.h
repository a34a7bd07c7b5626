#pragma once
// The library's process-wide state: its initialisation count, the error
// store and the log callback. One object, made on first use and freed when
// the library is unloaded.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "ErrorStore.h"
#include "UiDriverApi.h"

namespace pvpad::sidelib {
template <class T>
class ProcessLifetime;
}  // namespace pvpad::sidelib

namespace vgui {

class TUiLibrary {
 public:
  static TUiLibrary& Instance();

  // Initialize and Deinitialize nest: every binding of the same file counts
  // once; the last Deinitialize frees every error handle.
  TVgUiHandle Initialize();
  TVgUiHandle Deinitialize(std::string_view entry);
  bool Initialized() const;

  void SetLogProc(TVgUiLogProc proc);
  void Log(std::u16string_view line) noexcept;

  TErrorStore& Errors() { return m_errors; }
  // Records the error, logs it and returns its handle.
  TVgUiHandle Fail(TErrorCode code, std::string_view entry, std::u16string_view detail) noexcept;
  // The not-initialized error, or 0 when initialised.
  TVgUiHandle RequireInitialized(std::string_view entry) noexcept;

 private:
  friend class pvpad::sidelib::ProcessLifetime<TUiLibrary>;
  TUiLibrary() = default;

  mutable std::mutex m_stateLock;
  uint32_t m_initializeCount = 0;

  // Held while the callback runs, so that a replaced callback is never called again.
  std::mutex m_logLock;
  TVgUiLogProc m_logProc = nullptr;

  TErrorStore m_errors;
};

// Writes `text` by the text-out rule; false when the buffer or reply is unusable.
bool WriteTextOut(std::u16string_view text, char16_t* resultText, uint32_t resultTextSize, uint32_t* reply) noexcept;

}  // namespace vgui
