#pragma once
// The errors behind the exception handles the entry points return. A handle
// stays describable after the call that returned it, from any thread, until
// it is one of the oldest beyond kCapacity or the store is cleared (at the
// last Deinitialize). Handles are never reused within a process run.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "UiDriverApi.h"

namespace vgui {

enum class TErrorCode : uint32_t {
  // 1 is the driver side's "entry not bound".
  NotInitialized = 2,
  InvalidArgument = 3,
  InvalidExceptionHandle = 4,
  NoDevice = 5,
  NoDialogDriver = 6,
  InternalError = 7,
  OutOfMemory = 8,
  InvalidConfiguration = 9,
  NoConfiguration = 10,
  UnknownDialog = 11,
  UnknownState = 12,
  UnknownVariable = 13,
  UnknownButton = 14,
  TextTooLong = 15,
  HandlesExhausted = 16,
  UnknownEntry = 17,
};

struct TErrorRecord {
  std::u16string type;
  uint32_t code = 0;
  std::u16string name;
  std::u16string message;
};

// "VGUIDEC_..." without the code; empty for a code the library does not have.
std::u16string_view ErrorSymbol(uint32_t code);
// What a code means, for TranslateErrorCode.
std::u16string_view ErrorDescription(uint32_t code);
// ASCII text (entry names, numbers) as UTF-16.
std::u16string Widen(std::string_view ascii);

class TErrorStore {
 public:
  static constexpr std::size_t kCapacity = 1024;
  // Returned when even recording an error fails; always describable.
  static constexpr TVgUiHandle kOutOfMemoryHandle = 0xFFFFFFFFu;

  // A new handle for the error; never 0.
  TVgUiHandle Add(TErrorCode code, std::u16string message) noexcept;
  // A record with every field given (failures the control API injects).
  TVgUiHandle Add(TErrorRecord record) noexcept;
  std::optional<TErrorRecord> Find(TVgUiHandle handle) const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::unordered_map<TVgUiHandle, TErrorRecord> m_records;
  std::deque<TVgUiHandle> m_order;
  TVgUiHandle m_next = 1;
};

}  // namespace vgui
