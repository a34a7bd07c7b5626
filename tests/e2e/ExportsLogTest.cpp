// The exports write the log lines a support engineer reads, with their
// arguments in the documented form; a failed start-up reaches the log
// through the export's guard instead of the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "HostText.h"
#include "InstalledLibrary.h"
#include "PVPad.h"
#include "TestEnvironment.h"

namespace pvpad::test {
namespace {

// A copy of the built library with its log switched on, loaded for the test.
class LoggingLibrary : public e2e::TInstalledLibrary {
 public:
  // Passes withDialogLibrary as the first installation option with the other two left empty, and
  // calls Load in the constructor so Fn can be used right away.
  explicit LoggingLibrary(bool withDialogLibrary) : TInstalledLibrary({withDialogLibrary, {}, {}}) { Load(); }
  // Fn looks up an export by name and returns it as a pointer to F. Because PV supplies F as the
  // header's declared type, a call whose arguments disagree with the header fails to compile.
  template <class F>
  F* Fn(const char* name) const {
    return Function<F*>(name);
  }
  // FindLine gives a negative index when no log line matches, so Logged is true only when some
  // line does.
  bool Logged(const std::string& text) const { return e2e::FindLine(LogLines(), text) >= 0; }
};
// For example, PV(lib, stopCapture) becomes lib.Fn<decltype(::stopCapture)>("stopCapture"), so the
// symbol's name and its type both come from the same identifier.
#define PV(lib, name) (lib).Fn<decltype(::name)>(#name)


// Each case is one sequence of export calls together with the log lines it has to leave.
struct LogCase {
  const char* name;
  std::function<void(const LoggingLibrary&)> call;
  std::vector<std::string> lines;  // each must end a line of the log, in this order
};

// Built once as a function-local static, so the test body and the name generator below read the
// same vector; each Range index is a position in it.
const std::vector<LogCase>& Cases() {
  static const std::vector<LogCase> cases = {
      {"startCapture",
       [](const LoggingLibrary& lib) {
         Text reserved = Short("res");
         Text settings = Short("abc");
         // The integer flags 1, 0, 1, 0 appear as True, False, True, False in the expected first
         // line, and the buffer length 255 is not logged.
         PV(lib, startCapture)(reserved.data(), 1, 0, 1, 0, settings.data(), 255);
       },
       {"startCapture(\"res\", True, False, True, False, \"abc\") called.", "startCapture: entering.",
        "startCapture: unable to locate serial device."}},
      {"stopCapture",
       [](const LoggingLibrary& lib) { PV(lib, stopCapture)(nullptr, nullptr, 42); },
       {"stopCapture: entering, LParam = 0x0000002A", "stopCapture: exiting."}},
      {"GetRegistryPadSettings",
       [](const LoggingLibrary& lib) {
         // The registry-save command stores this text, and GetRegistryPadSettings must then report
         // it unchanged as its Result.
         Text stored = Short("001002003004005001no pad"), command = Short("registry-save");
         PV(lib, configurePad)(command.data(), 0, 0, 0, stored.data(), 255);
         Text result{};
         PV(lib, GetRegistryPadSettings)(result.data());
       },
       {"configurePad: registry-save.",
        "GetRegistryPadSettings: Using registry key SOFTWARE\\Pennavox\\Driver",
        "GetRegistryPadSettings: Result = 001002003004005001no pad"}},
      {"SetDriverLong",
       [](const LoggingLibrary& lib) {
         // Both 0xFFFFFFFF and -1 are expected as 4294967295, so the second argument is logged as
         // unsigned.
         PV(lib, SetDriverLong)(0xFFFFFFFFu, -1);
         PV(lib, GetDriverLong)(100);
       },
       {"SetDriverLong(4294967295, 4294967295) called.", "GetDriverLong(100) called."}},
      {"EnumeratePadsNext",
       [](const LoggingLibrary& lib) {
         Text settings{};
         // The expected line carries the name EnumeratePad, not the export's own name.
         PV(lib, EnumeratePadsNext)(settings.data(), 255);
       },
       {"EnumeratePad: Result = False"}},
      {"SetPreliminaryDocumentHash",
       [](const LoggingLibrary& lib) {
         const uint8_t hash[20] = {};
         // Only the length counts for the expected line, which reports 20 as a wrong hash size.
         PV(lib, SetPreliminaryDocumentHash)(hash, 20);
       },
       {"SetPreliminaryDocumentHash: wrong hash size (20)."}},
      {"LCDImageExR",
       [](const LoggingLibrary& lib) { PV(lib, LCDImageExR)(3, 1, 2, nullptr); },
       {"LCDImageExR(3, 1, 2, 0) = 1"}},
      {"registerCanvas",
       [](const LoggingLibrary& lib) { PV(lib, registerCanvas)(nullptr, 10, 20, 100, 50); },
       {"RegisterCanvas: Canvas = " + std::string(sizeof(void*) * 2, '0'), "RegisterCanvas: xoffs = 10",
        "RegisterCanvas: yoffs = 20", "RegisterCanvas: width = 100", "RegisterCanvas: height = 50"}},
      // A real canvas goes to the serial wrapper, whose update thread calls its change handler;
      // registering again first removes the earlier one.
      {"registerCanvasTwiceThenUnregister",
       [](const LoggingLibrary& lib) {
         // Static, so the pixel buffer stays valid after the lambda returns.
         static uint32_t pixels[4];
         PVCanvas canvas{};
         // A 2 by 2 canvas at 32 bits per pixel needs a stride of 2 × 4 = 8 bytes, which fits the
         // four-element pixel array.
         canvas.size = sizeof canvas;
         canvas.width = canvas.height = 2;
         canvas.stride = 8;
         canvas.bitsPerPixel = 32;
         canvas.pixels = pixels;
         PV(lib, registerCanvas)(&canvas, 0, 0, 2, 2);
         // The expected lines show the first handler removed before the second is set, and
         // unRegisterCanvas removes the second.
         PV(lib, registerCanvas)(&canvas, 0, 0, 2, 2);
         PV(lib, unRegisterCanvas)();
       },
       {"TWrapper.RegisterCanvas: setting OnChange handler.", "TWrapper.UnRegisterCanvas: removing OnChange handler.",
        "TWrapper.RegisterCanvas: setting OnChange handler.", "TWrapper.UnRegisterCanvas: removing OnChange handler."}},
      {"GetDeviceCertificate",
       [](const LoggingLibrary& lib) {
         int32_t length = 0;
         // The exit line must report a null result with outLen = 0, written as zero hex digits
         // sized to the pointer width.
         PV(lib, GetDeviceCertificate)(&length);
       },
       {"GetDeviceCertificate: entering.", "GetDeviceCertificate: no device, trying emulation.",
        "GetDeviceCertificate: exiting, Result = 0x" + std::string(sizeof(void*) * 2, '0') +
            ", outLen = 0."}},
      {"checkCom",
       [](const LoggingLibrary& lib) {
         Text answer{};
         PV(lib, checkCom)(7, answer.data(), 255);
       },
       {"CheckCom: Entering.", "CheckCom: Exiting."}},
  };
  return cases;
}

class ExportLog : public testing::TestWithParam<size_t> {};

TEST_P(ExportLog, WritesItsLines) {
  const LogCase& c = Cases()[GetParam()];
  // Each case gets a fresh library, so lines logged by one case cannot satisfy another's
  // expectations.
  LoggingLibrary lib(true);
  c.call(lib);
  EXPECT_TRUE(e2e::InOrder(lib.LogLines(), c.lines));
}

// Creates one instance per case, named after the case, for example
// Exports/ExportLog.WritesItsLines/stopCapture.
INSTANTIATE_TEST_SUITE_P(Exports, ExportLog, testing::Range<size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(Cases()[info.param].name);
                         });

// Without the dialog library the start-up fails: the export answers its
// failure value and logs why, and the next call tries again.
TEST(ExportLog, FailedStartUpIsLoggedAndAnsweredWithTheFailureValue) {
  LoggingLibrary lib(false);
  // Starts at 7, so reading 0 afterwards shows the failing export wrote the length itself.
  int32_t length = 7;
  EXPECT_EQ(PV(lib, ReadPreviewImage)(0, 10, 10, &length), nullptr);
  EXPECT_EQ(length, 0);
  // 0 is False; the failure value, not an exception, is what reaches the host.
  EXPECT_EQ(PV(lib, setPadSettings)(nullptr, nullptr), 0) << "no True from a library that did not start";
  EXPECT_STREQ(PV(lib, GetDriverStringA)(0), "");
  // The guard logs under the export's own name, followed by the start-up's message.
  EXPECT_TRUE(lib.Logged("ReadPreviewImage: exception. InitializeDLL: libvgUiDriver.so not found."));
  EXPECT_TRUE(lib.Logged("setPadSettings: exception. InitializeDLL: libvgUiDriver.so not found."));
}

#undef PV

}  // namespace
}  // namespace pvpad::test
