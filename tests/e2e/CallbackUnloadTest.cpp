// A host callback shuts the library down and is still running when the host
// unloads the library: the unload waits for the library's thread that called
// it (canvas update, timer, a colour pad's poll), which returns into the
// library's code once the callback ends. Each case runs in a child process,
// so that a crash is the child's exit, not the test program's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

constexpr int kUnloadCom = 213;
const std::array<uint8_t, 5> kUnloadPadId{0x12, 0x34, 0x56, 0x78, 0x1A};
const THidKind kUnloadPlushen = {15, "vireoGlyph Plushen", "0215", false};

// What the callback does: shuts the library down, then goes on for a while.
struct TUnloadShutDown {
  FinalizeDLLFn Finalize = nullptr;
  std::atomic<bool> Called{false};
  std::atomic<bool> Finalized{false};
  std::atomic<bool> Returned{false};
  std::atomic<bool> Unloading{false};
  void Run() {
    if (Called.exchange(true)) return;
    Finalize(0);
    Finalized = true;
    // Still inside once the host has begun its unload.
    test::WaitUntil([&] { return Unloading.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Returned = true;
  }
};
TUnloadShutDown gShutDown;

void UnloadOnCanvasChanged(void*) { gShutDown.Run(); }
void UnloadOnSignFinished() { gShutDown.Run(); }
void UnloadOnDisplayButton(void*, int32_t, int32_t) { gShutDown.Run(); }

// Exit codes of the child.
enum TUnloadChildEnd : int { kReturnedFirst = 0, kUnloadedFirst = 1, kNoCallback = 2 };

// Waits for the callback's shut-down, unloads the library, and tells whether
// the callback had returned by then.
int UnloadAfterTheShutDown(TInstalledLibrary& library) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!gShutDown.Finalized && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!gShutDown.Finalized) return kNoCallback;
  gShutDown.Unloading = true;
  library.Unload();
  return gShutDown.Returned ? kReturnedFirst : kUnloadedFirst;
}

PVCanvas UnloadCanvas(std::vector<uint8_t>& pixels) {
  constexpr int kWidth = 400, kHeight = 300;
  pixels.assign(size_t(kWidth) * kHeight * 3, 0xFF);
  PVCanvas c{};
  c.size = sizeof(PVCanvas);
  c.width = kWidth;
  c.height = kHeight;
  c.stride = kWidth * 3;
  c.bitsPerPixel = 24;
  c.pixels = pixels.data();
  c.lock = [](void*) {};
  c.unlock = [](void*) {};
  c.changed = &UnloadOnCanvasChanged;
  return c;
}

// A serial capture of the sample signature; `setUp` installs the callback.
int UnloadSerialCase(const std::function<void(TCaptureHost&, PVCanvas&)>& setUp) {
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  TCaptureHost host;
  auto pad = StartSerialPad(type, kUnloadCom, 1);
  gShutDown.Finalize = host.FinalizeDLL;
  std::vector<uint8_t> pixels;
  PVCanvas canvas = UnloadCanvas(pixels);
  setUp(host, canvas);
  if (!host.Start(SerialSettings(kUnloadPadId, kUnloadCom, type.ExpectedName))) return kNoCallback;
  pad->Play(virt::SampleSignature());
  return UnloadAfterTheShutDown(host);
}

int CanvasOnASerialCapture() {
  return UnloadSerialCase([](TCaptureHost& host, PVCanvas& canvas) { host.registerCanvas(&canvas, 0, 0, 400, 300); });
}

int SignFinished() {
  return UnloadSerialCase([](TCaptureHost& host, PVCanvas&) {
    auto setLong = host.Function<decltype(&::SetDriverLong)>("SetDriverLong");
    setLong(PVPAD_LONG_SIGN_FINISHED_TIMEOUT, 200);
    setLong(PVPAD_LONG_SIGN_FINISHED_CALLBACK, reinterpret_cast<intptr_t>(&UnloadOnSignFinished));
  });
}

int CanvasOnAHidCapture() {
  THidPadHost host{kEncryptedKinds[0], std::string(virt::SampleSignatureText())};
  host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH, 0);
  gShutDown.Finalize = host.Function<FinalizeDLLFn>("FinalizeDLL");
  std::vector<uint8_t> pixels;
  PVCanvas canvas = UnloadCanvas(pixels);
  host.Function<decltype(&::registerCanvas)>("registerCanvas")(&canvas, 0, 0, 400, 300);
  if (!host.Start(HidSettings(kEncryptedKinds[0]))) return kNoCallback;
  return UnloadAfterTheShutDown(host);
}

int DisplayButton() {
  THidPadHost host(HidPadsText(kUnloadPlushen, ""), std::string());
  gShutDown.Finalize = host.Function<FinalizeDLLFn>("FinalizeDLL");
  ShortText s = Short(HidSettings(kUnloadPlushen)), r = Short("");
  if (host.setPadSettings(s.data(), r.data()) == 0) return kNoCallback;
  host.SetDriverLong(PVPAD_LONG_LCD_BUTTON_CALLBACK, reinterpret_cast<intptr_t>(&UnloadOnDisplayButton));
  std::vector<uint8_t> picture(size_t(64) * 64 * 3, 0x80);
  PVBitmap bitmap{sizeof(PVBitmap), 64, 64, 64 * 3, 24, picture.data()};
  if (host.Function<decltype(&::LCDImageEx)>("LCDImageEx")(2, 0, 0, &bitmap) != 0) return kNoCallback;
  host.SetValue(host.Pad(), PVV_VALUE_BUTTON, 203);
  return UnloadAfterTheShutDown(host);
}

TEST(CallbackUnload, TheUnloadWaitsForTheCallbackThatShutTheLibraryDown) {
  struct Case {
    const char* name;
    int (*run)();
  };
  for (const Case& c : {Case{"canvas changed, serial capture", &CanvasOnASerialCapture},
                        Case{"canvas changed, kind 9 capture", &CanvasOnAHidCapture},
                        Case{"sign finished", &SignFinished}, Case{"display button", &DisplayButton}}) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(c.run());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kNoCallback) << "the callback never ran";
    EXPECT_EQ(WEXITSTATUS(status), kReturnedFirst) << "the unload returned while the callback still ran";
  }
}

}  // namespace
}  // namespace pvpad::e2e
