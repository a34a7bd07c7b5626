// Placeholder until the file log is built: everything logs nothing.
#include "frame/FileLog.h"

namespace pvpad {

// Every override is empty, so anything sent through the virtual slots is dropped; FEnabled is
// never set here, so the inline AddLine wrappers return before building any text.
class TPvPadFileLog : public TFileLogBase {
 public:
  void AddLine(std::string_view, std::u16string_view, bool) override {}
  void PackBWImage(std::u16string_view, const TBitmap&) override {}
  void PrintLastError(std::u16string_view, int) override {}
  void SaveDataToFile(const std::string&, const void*, uint32_t) override {}
  void SaveStringToFile(const std::string&, std::string_view) override {}
  void SaveBitmapToFile(const std::string&, const TBitmap&) override {}
};

// A function-local static, built on the first call and shared by every caller afterwards.
TPvPadFileLog& GetPadFileLog() {
  static TPvPadFileLog log;
  return log;
}
// Returns the same object as GetPadFileLog, so both names reach one logger.
TFileLogBase& GetFileLog() { return GetPadFileLog(); }

// The non-virtual helpers do nothing either, whatever arguments they get.
void TFileLogBase::AddLine(std::string_view, const void*, int) {}
void TFileLogBase::AddLine(std::string_view, std::string_view, const void*, int) {}
void TFileLogBase::PrintLastError(std::u16string_view) {}
void TFileLogBase::PrintLastError(int) {}
void TFileLogBase::PrintLastError() {}
void TFileLogBase::LogParams() {}
void TFileLogBase::AddLineUtf8(std::string_view, std::string_view, bool) {}

}  // namespace pvpad
