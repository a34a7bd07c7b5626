/*
 * Turns error codes into thrown TPcError values named in the form NAME[code], and keeps a bounded,
 * mutex-guarded list of recorded errors that handles look up later. The store lives in a
 * process-lifetime holder so it can be torn down explicitly when the library unloads.
 */
#include "Errors.h"

#include "sidelib/ProcessLifetime.h"

namespace padcom {

namespace {
// Codes without a case, including kErrInternal, fall to the default name.
const char* NameOf(uint32_t code) {
  switch (code) {
    case kErrInvalidDevice: return "PVPCEC_INVALID_DEVICE";
    case kErrInvalidEndPoint: return "PVPCEC_INVALID_ENDPOINT";
    case kErrInvalidParameter: return "PVPCEC_INVALID_PARAMETER";
    case kErrIo: return "PVPCEC_IO_ERROR";
    case kErrNotInitialized: return "PVPCEC_NOT_INITIALIZED";
    case kErrInjected: return "PVPCEC_INJECTED";
    default: return "PVPCEC_INTERNAL";
  }
}
}  // namespace

void Fail(uint32_t code, const std::string& message) {
  throw TPcError(code, std::string(NameOf(code)) + "[" + std::to_string(code) + "]", message);
}

uint32_t TErrorStore::Add(const TPcError& error, bool describable) {
  std::scoped_lock lock(m_mutex);
  TErrorRecord record;
  // Handles count up from 1; when the counter wraps past the top it would reach 0, which is
  // skipped because 0 means success.
  record.Handle = m_next++;
  if (m_next == 0) m_next = 1;  // 0 means success
  record.Describable = describable;
  record.Type = kErrorType;
  record.Name = error.Name;
  record.Message = error.what();
  record.Code = error.Code;
  m_records.push_back(std::move(record));
  // Past 4096 records the oldest is dropped, so its handle becomes unknown to Find.
  if (m_records.size() > kMaxKeptErrors) m_records.pop_front();
  return m_records.back().Handle;
}

bool TErrorStore::Find(uint32_t handle, TErrorRecord& out) {
  std::scoped_lock lock(m_mutex);
  for (const TErrorRecord& record : m_records) {
    if (record.Handle == handle) {
      // An undescribable record ends the search as a miss, the same as an unknown handle.
      if (!record.Describable) return false;
      out = record;
      return true;
    }
  }
  return false;
}

void TErrorStore::Clear() {
  std::scoped_lock lock(m_mutex);
  m_records.clear();
}

namespace {
pvpad::sidelib::ProcessLifetime<TErrorStore>& ErrorStorage() {
  static pvpad::sidelib::ProcessLifetime<TErrorStore> store;
  return store;
}
}  // namespace

TErrorStore& Errors() { return ErrorStorage().Get(); }

void DestroyErrors() { ErrorStorage().Destroy(); }

}  // namespace padcom
