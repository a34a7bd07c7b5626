#include "bindings/VgUiDriverLog.h"

#include <string_view>

#include "base/FileLog.h"

namespace pvpad {

void TVgUiDriverLog::AddLine(const char16_t* Text) noexcept {
  if (Text == nullptr) return;
  try {
    TFileLogBase& log = m_target != nullptr ? *m_target : GetFileLog();
    if (!log.Enabled()) return;
    log.AddLine(kBranch, std::u16string_view(Text), true);
  } catch (...) {
    // A log line is never worth a failure of the library that sent it.
  }
}

TLoggingCallBackProcedure TVgUiDriverLog::CallBack() noexcept {
  return TLoggingCallBackProcedure{&TVgUiDriverLog::AddLineProc, this};
}

void TVgUiDriverLog::AddLineProc(void* self, const char16_t* Text) {
  static_cast<TVgUiDriverLog*>(self)->AddLine(Text);
}

}  // namespace pvpad
