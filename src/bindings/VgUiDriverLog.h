#pragma once
// Receives the dialog library's log lines and writes each as one line to the
// driver log's branch "VgUiDriver". One object lives from the driver's load to
// its unload; its AddLine is the method start-up registers with the library.
#include "bindings/PadLibraryBinding.h"

namespace pvpad {

class TFileLogBase;

class TVgUiDriverLog {
 public:
  static constexpr const char* kBranch = "VgUiDriver";

  // Writes to the driver's log as it is at each line (GetFileLog()).
  TVgUiDriverLog() = default;
  // Writes to the given log, which must outlive this object.
  explicit TVgUiDriverLog(TFileLogBase& target) : m_target(&target) {}
  TVgUiDriverLog(const TVgUiDriverLog&) = delete;
  TVgUiDriverLog& operator=(const TVgUiDriverLog&) = delete;

  // Text: one zero-terminated UTF-16 line; null is ignored. Never raises.
  void AddLine(const char16_t* Text) noexcept;
  // This object's AddLine as a method for the library bindings.
  TLoggingCallBackProcedure CallBack() noexcept;

 private:
  static void AddLineProc(void* self, const char16_t* Text);
  TFileLogBase* m_target = nullptr;
};

}  // namespace pvpad
