/*
 * Holds the single process-wide TUiLibrary and implements its nesting initialisation count, error
 * recording and logging, plus the text-out rule the entries share. Initialize and Deinitialize
 * change the count under m_stateLock and log only on the first and last step. Fail builds the
 * message, adds it to the error store and logs it, and RequireInitialized is built on Fail. The
 * log callback is stored, read and called under m_logLock.
 */
#include "UiDriverLibrary.h"

#include <algorithm>

#include "sidelib/ProcessLifetime.h"

namespace vgui {

namespace {
// The function-local static is built on the first call, so the first entry point to run creates
// the state.
pvpad::sidelib::ProcessLifetime<TUiLibrary>& Storage() {
  static pvpad::sidelib::ProcessLifetime<TUiLibrary> library;
  return library;
}
// The state goes when the library goes: at dlclose, or at exit after every
// exit handler (the driver's shut-down among them) has run.
__attribute__((destructor)) void DestroyLibraryState() { Storage().Destroy(); }
}  // namespace

TUiLibrary& TUiLibrary::Instance() { return Storage().Get(); }

TVgUiHandle TUiLibrary::Initialize() {
  uint32_t count = 0;
  {
    std::scoped_lock guard(m_stateLock);
    // The new count is read inside the lock, but logging happens after the lock is released, so
    // the callback never runs with m_stateLock held.
    count = ++m_initializeCount;
  }
  if (count == 1) Log(u"vgUiDriver.Initialize: initialized.");
  return 0;
}

TVgUiHandle TUiLibrary::Deinitialize(std::string_view entry) {
  bool wasInitialized = false;
  uint32_t count = 0;
  {
    std::scoped_lock guard(m_stateLock);
    wasInitialized = m_initializeCount > 0;
    if (wasInitialized) count = --m_initializeCount;
  }
  // An unmatched Deinitialize is a NotInitialized error, and the count stays at 0.
  if (!wasInitialized) return Fail(TErrorCode::NotInitialized, entry, u"the library is not initialized");
  if (count == 0) {
    // Only the last matching Deinitialize clears the store, so every handle given out earlier
    // becomes unknown to Find.
    m_errors.Clear();
    Log(u"vgUiDriver.Deinitialize: deinitialized.");
  }
  return 0;
}

bool TUiLibrary::Initialized() const {
  std::scoped_lock guard(m_stateLock);
  return m_initializeCount > 0;
}

void TUiLibrary::SetLogProc(TVgUiLogProc proc) {
  std::scoped_lock guard(m_logLock);
  m_logProc = proc;
}

void TUiLibrary::Log(std::u16string_view line) noexcept {
  try {
    // The copy is made before the lock is taken and gives the callback a zero-terminated string;
    // any throw is swallowed because Log is noexcept.
    std::u16string text(line);
    std::scoped_lock guard(m_logLock);
    if (m_logProc != nullptr) m_logProc(text.c_str());
  } catch (...) {
  }
}

TVgUiHandle TUiLibrary::Fail(TErrorCode code, std::string_view entry, std::u16string_view detail) noexcept {
  try {
    // For example, entry "GetVendorId" with detail "reply is missing" is stored as "GetVendorId:
    // reply is missing" and logged as "vgUiDriver.GetVendorId: reply is missing".
    std::u16string message = Widen(entry) + u": " + std::u16string(detail);
    TVgUiHandle handle = m_errors.Add(code, message);
    Log(u"vgUiDriver." + message);
    return handle;
  } catch (...) {
    return TErrorStore::kOutOfMemoryHandle;
  }
}

TVgUiHandle TUiLibrary::RequireInitialized(std::string_view entry) noexcept {
  if (Initialized()) return 0;
  return Fail(TErrorCode::NotInitialized, entry, u"the library is not initialized");
}

bool WriteTextOut(std::u16string_view text, char16_t* resultText, uint32_t resultTextSize, uint32_t* reply) noexcept {
  // A null reply always fails, while a null buffer is accepted only with size 0 and lets a caller
  // ask for the length alone.
  if (reply == nullptr || (resultText == nullptr && resultTextSize > 0)) return false;
  if (text.size() <= resultTextSize && resultText != nullptr) {
    std::copy(text.begin(), text.end(), resultText);
    resultText[text.size()] = u'\0';
  } else if (resultText != nullptr) {
    resultText[0] = u'\0';
  }
  *reply = static_cast<uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
  return true;
}

}  // namespace vgui
