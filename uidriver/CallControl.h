#pragma once
// What tests steer through the control API: a journal of entry calls, armed
// failures and delays per entry. Its own lock; the entry points consult it
// before they do anything else.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ErrorStore.h"

namespace vgui {

struct TJournalEntry {
  std::string entry;
  uint32_t driver = 0;  // 0 for entries without a dialog driver
};

class TCallControl {
 public:
  static constexpr std::size_t kJournalCapacity = 4096;

  static bool IsEntryName(std::string_view entry);

  struct TEnter {
    uint32_t delayMs = 0;
    std::optional<TErrorRecord> failure;
  };
  // Journals the call and tells what to do before its work.
  TEnter Enter(std::string_view entry, uint32_t driver);

  // The entry's next `count` calls fail with `record`; 0 disarms.
  void FailNext(std::string entry, uint32_t count, TErrorRecord record);
  // Every call of the entry first waits this long; 0 removes the delay.
  void Delay(std::string entry, uint32_t milliseconds);
  std::size_t JournalSize() const;
  std::optional<TJournalEntry> JournalAt(std::size_t index) const;
  // Empties the journal and removes every failure and delay.
  void Reset();

 private:
  struct TArmed {
    uint32_t remaining = 0;
    TErrorRecord record;
  };
  mutable std::mutex m_lock;
  std::deque<TJournalEntry> m_journal;
  std::map<std::string, TArmed, std::less<>> m_failures;
  std::map<std::string, uint32_t, std::less<>> m_delays;
};

}  // namespace vgui
