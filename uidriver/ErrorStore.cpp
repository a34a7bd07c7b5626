/*
 * Records errors under numbered handles and describes error codes for the entry points. Add builds
 * a record from a code and message, with the fixed exception type and a name of the code's symbol
 * followed by the code in brackets, then files it under the next handle from a wrapping counter.
 * m_order keeps the handles oldest first, so the oldest are dropped once kCapacity is reached.
 * Find returns a copy of a stored record, or builds one for the out-of-memory handle. m_lock
 * guards the map, the order and the counter together.
 */
#include "ErrorStore.h"

#include <array>
#include <new>

#include "sidelib/Utf.h"

namespace vgui {

namespace {

constexpr std::u16string_view kExceptionType = u"VgUiDriverException";

struct TCodeText {
  uint32_t code;
  std::u16string_view symbol;
  std::u16string_view description;
};

// Searched linearly; a code absent here, such as 1, gets an empty symbol and description.
constexpr std::array<TCodeText, 17> kCodes{{
    {0, u"VGUIDEC_OK", u"no error"},
    {2, u"VGUIDEC_NOT_INITIALIZED", u"the library is not initialized"},
    {3, u"VGUIDEC_INVALID_ARGUMENT", u"an argument is missing or out of range"},
    {4, u"VGUIDEC_INVALID_EXCEPTION_HANDLE", u"the exception handle is unknown"},
    {5, u"VGUIDEC_NO_DEVICE", u"no such device"},
    {6, u"VGUIDEC_NO_DIALOG_DRIVER", u"no such dialog driver"},
    {7, u"VGUIDEC_INTERNAL_ERROR", u"internal error"},
    {8, u"VGUIDEC_OUT_OF_MEMORY", u"out of memory"},
    {9, u"VGUIDEC_INVALID_CONFIGURATION", u"the dialog configuration is refused"},
    {10, u"VGUIDEC_NO_CONFIGURATION", u"the dialog driver has no configuration"},
    {11, u"VGUIDEC_UNKNOWN_DIALOG", u"no such dialog"},
    {12, u"VGUIDEC_UNKNOWN_STATE", u"no such state"},
    {13, u"VGUIDEC_UNKNOWN_VARIABLE", u"no such variable"},
    {14, u"VGUIDEC_UNKNOWN_BUTTON", u"no such button in the current state"},
    {15, u"VGUIDEC_TEXT_TOO_LONG", u"a name or value is longer than 1023 characters"},
    {16, u"VGUIDEC_HANDLES_EXHAUSTED", u"every dialog driver handle has been used"},
    {17, u"VGUIDEC_UNKNOWN_ENTRY", u"no entry point of that name"},
}};

const TCodeText* FindCode(uint32_t code) {
  for (const TCodeText& entry : kCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// Code 9 gives "VGUIDEC_INVALID_CONFIGURATION[9]"; an unknown code n gives just "[n]".
std::u16string NameWithCode(uint32_t code) {
  return std::u16string(ErrorSymbol(code)) + u"[" + Widen(std::to_string(code)) + u"]";
}

}  // namespace

std::u16string_view ErrorSymbol(uint32_t code) {
  const TCodeText* entry = FindCode(code);
  return entry ? entry->symbol : std::u16string_view();
}

std::u16string_view ErrorDescription(uint32_t code) {
  const TCodeText* entry = FindCode(code);
  return entry ? entry->description : std::u16string_view();
}

std::u16string Widen(std::string_view ascii) { return pvpad::sidelib::Utf8ToUtf16(ascii); }

TVgUiHandle TErrorStore::Add(TErrorCode code, std::u16string message) noexcept {
  try {
    auto value = static_cast<uint32_t>(code);
    return Add(TErrorRecord{std::u16string(kExceptionType), value, NameWithCode(value), std::move(message)});
  } catch (...) {
    return kOutOfMemoryHandle;
  }
}

TVgUiHandle TErrorStore::Add(TErrorRecord record) noexcept {
  try {
    std::scoped_lock guard(m_lock);
    TVgUiHandle handle = m_next;
    // From 0xFFFFFFFE the counter goes back to 1, so neither 0 nor kOutOfMemoryHandle is ever
    // handed out.
    m_next = m_next + 1 >= kOutOfMemoryHandle ? 1 : m_next + 1;
    if (m_records.erase(handle) != 0) std::erase(m_order, handle);  // only after a full wrap-around
    // Evicting before the insert keeps the store at no more than kCapacity (1024) records.
    while (m_order.size() >= kCapacity) {
      m_records.erase(m_order.front());
      m_order.pop_front();
    }
    m_records.emplace(handle, std::move(record));
    m_order.push_back(handle);
    return handle;
  } catch (...) {
    return kOutOfMemoryHandle;
  }
}

std::optional<TErrorRecord> TErrorStore::Find(TVgUiHandle handle) const {
  // Answered without the map, so this handle stays describable even after Clear.
  if (handle == kOutOfMemoryHandle) {
    auto value = static_cast<uint32_t>(TErrorCode::OutOfMemory);
    return TErrorRecord{std::u16string(kExceptionType), value, NameWithCode(value),
                        std::u16string(ErrorDescription(value))};
  }
  std::scoped_lock guard(m_lock);
  auto found = m_records.find(handle);
  if (found == m_records.end()) return std::nullopt;
  // A copy, so the caller holds nothing inside the map once the lock is released.
  return found->second;
}

// m_next is left alone, so handles after a Clear continue from the counter.
void TErrorStore::Clear() {
  std::scoped_lock guard(m_lock);
  m_records.clear();
  m_order.clear();
}

}  // namespace vgui
