/*
 * Keeps the test-steering state behind one mutex. Every entry call passes through Enter, which
 * appends to a bounded journal and reports any delay and armed failure for that entry. FailNext
 * and Delay arm or clear those per-entry settings, and Reset clears all three. Once the journal is
 * full it drops its oldest record, so JournalAt counts from the oldest surviving call, not from
 * the first call ever made.
 */
#include "CallControl.h"

#include <algorithm>
#include <array>

namespace vgui {

namespace {

// IsEntryName compares against these 36 names by linear search, and the control exports refuse to
// arm any name not listed here.
constexpr std::array<std::string_view, 36> kEntries{
    "Initialize", "Deinitialize", "GetExceptionType", "GetExceptionCode", "GetExceptionName",
    "GetExceptionMessage", "RegisterLoggingCallBackProcedure", "SayHello", "GetDeviceCount",
    "EnumerateDevicesStart", "EnumerateDevicesNext", "GetSerialNumber", "GetProductId", "GetProductName",
    "GetVendorId", "GetVendorName", "GetUsbVersion", "TriggerOnDeviceArrivedEvents", "TranslateErrorCode",
    "LogDeviceStatistics", "GetDialogDriverCount", "EnumerateDialogDriversStart", "EnumerateDialogDriversNext",
    "CreateDialogDriver", "DriverSetConfiguration", "DriverGetDialogId", "DriverGetVariableId",
    "DialogGetStateIdByName", "DialogGetStateIdByType", "DialogGetCurrentState", "DialogSetCurrentState",
    "DialogGetVariableId", "StateGetVariableId", "VariableGetValue", "VariableSetValue", "VariableSetValueRaw"};

}  // namespace

bool TCallControl::IsEntryName(std::string_view entry) {
  return std::find(kEntries.begin(), kEntries.end(), entry) != kEntries.end();
}

TCallControl::TEnter TCallControl::Enter(std::string_view entry, uint32_t driver) {
  TEnter result;
  std::scoped_lock guard(m_lock);
  // Dropping the oldest record before appending keeps the journal at kJournalCapacity records at
  // most; from then on, index 0 moves forward with every call.
  if (m_journal.size() >= kJournalCapacity) m_journal.pop_front();
  m_journal.push_back({std::string(entry), driver});
  if (auto delay = m_delays.find(entry); delay != m_delays.end()) result.delayMs = delay->second;
  if (auto armed = m_failures.find(entry); armed != m_failures.end()) {
    result.failure = armed->second.record;
    // The count falls by one per call, and at zero the entry is erased so later calls run
    // normally. Armed with count 2, the first two calls get the record and the third finds
    // nothing.
    if (--armed->second.remaining == 0) m_failures.erase(armed);
  }
  return result;
}

void TCallControl::FailNext(std::string entry, uint32_t count, TErrorRecord record) {
  std::scoped_lock guard(m_lock);
  if (count == 0) {
    m_failures.erase(entry);
    return;
  }
  m_failures[std::move(entry)] = TArmed{count, std::move(record)};
}

void TCallControl::Delay(std::string entry, uint32_t milliseconds) {
  std::scoped_lock guard(m_lock);
  if (milliseconds == 0) {
    m_delays.erase(entry);
    return;
  }
  m_delays[std::move(entry)] = milliseconds;
}

std::size_t TCallControl::JournalSize() const {
  std::scoped_lock guard(m_lock);
  return m_journal.size();
}

std::optional<TJournalEntry> TCallControl::JournalAt(std::size_t index) const {
  std::scoped_lock guard(m_lock);
  if (index >= m_journal.size()) return std::nullopt;
  return m_journal[index];
}

void TCallControl::Reset() {
  std::scoped_lock guard(m_lock);
  m_journal.clear();
  m_failures.clear();
  m_delays.clear();
}

}  // namespace vgui
