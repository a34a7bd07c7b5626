// FinalizeDLL on another thread while a window waits for the pad, on a real
// display through the exported API of the installed library: the pad-ID
// exchanges once their window shows, and the configuration window while the
// pad-ID window of its Check Pad or of its search waits for the press.
#include <gtest/gtest.h>

#include "windows/ConfigForm.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "CaptureHost.h"
#include "WaitUntil.h"
#include "WaitingExchange.h"
#include "X11Support.h"
#include "platform/Form.h"

namespace pvpad::e2e {
namespace {

constexpr int kExchangeWindowCom = 216;
constexpr int kConfigShutdownCom = 217;
constexpr auto kShutdownGuard = std::chrono::seconds(5);
constexpr const char* kShutdownCaption = "Pennavox Signature Device Driver";  // the branding's default caption

// Ends the library's windows when the test gives up before the window it
// waits for shows (a failed assertion, an X call that throws), so the call on
// the other thread does not wait out the exchange's time limit.
struct TFinalizeUnlessShown {
  TInstalledLibrary& library;
  bool shown = false;
  ~TFinalizeUnlessShown() {
    if (!shown) library.Function<decltype(&::FinalizeDLL)>("FinalizeDLL")(0);
  }
};

// The exchange table's rows with a display: the shut-down comes once the
// pad-ID window shows; the exchange answers cancelled before the shut-down
// frees anything, its window gone, and the next capture records the script.
TEST(PadIdExchangeWindow, FinalizeDllOnceThePadIdWindowShowsCancelsTheExchange) {
  const exchange::TLongTimeLimit limit;
  for (const exchange::TExchangeRow& row : exchange::WaitingExchangeRows(kExchangeWindowCom)) {
    SCOPED_TRACE(row.name);
    exchange::TWaitingExchange x = row.make();
    auto finalize = x.library->Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
    auto pending = std::async(std::launch::async, x.call);
    unsigned long window = 0;
    {
      TFinalizeUnlessShown guard{*x.library};
      window = test::x11::FindWindow("Pad ID");
      guard.shown = true;
    }
    std::thread([&] { finalize(1); }).join();
    ASSERT_EQ(pending.wait_for(kShutdownGuard), std::future_status::ready)
        << "the call did not end with the shut-down";
    EXPECT_FALSE(pending.get());
    // The window shows before the worker starts: the worker's end is not asked for.
    EXPECT_TRUE(InOrder(x.library->LogLines(), x.order));
    EXPECT_FALSE(test::x11::WindowExists(window));
    EXPECT_TRUE(test::WaitUntil(x.stopped)) << "the exchange's capture is stopped";
    x.nextCapture();
  }
}

test::x11::Rect ConfigControlRect(const char* name) {
  for (const auto& c : ConfigFormSpec({}).controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}

void ClickConfigControl(unsigned long window, const char* name) {
  const test::x11::Rect r = ConfigControlRect(name);
  test::x11::Click(window, r.x + r.width / 2, r.y + r.height / 2);
}

// The pad page shows: the start buttons gone (the corner white), "Check Pad" drawn.
bool PadPageShows(unsigned long window) {
  const test::x11::Rect corner{4, 48, 50, 40}, check = ConfigControlRect("Button1");
  return test::x11::Eventually(
      window,
      [&](const test::x11::Image& image) {
        return test::x11::CountPixels(image, corner, [](uint32_t p) { return p == 0xFFFFFFu; }) >
                   corner.width * corner.height * 9 / 10 &&
               test::x11::CountPixels(image, check, test::x11::IsDark) > 20;
      },
      "shutdown-pad-page");
}

// A KQ pad that gives its identity only when pressed (the first open, the
// window's probe, still sends it): Check Pad on the pad page, or the search,
// waits in the pad-ID window when the shut-down comes. configurePad answers 0
// within the guard, the settings it read and stored stay, both windows are
// gone and the next capture records the pad's script.
TEST(ConfigWindowShutdown, FinalizeDllWhileTheCheckOrTheSearchWaitsInThePadIdWindow) {
  const exchange::TLongTimeLimit limit;
  for (const bool checkPad : {true, false}) {
    SCOPED_TRACE(checkPad ? "Check Pad" : "the search");
    auto pad = exchange::PressIdentityPad("kq-usb", kConfigShutdownCom, 1);
    TCaptureHost host;
    const std::string stored = SerialSettings({1, 2, 3, 4, 5}, kConfigShutdownCom, "KQ Pad USB");
    ShortText save = Short("registry-save"), storedText = Short(stored);
    ASSERT_EQ(host.configurePad(save.data(), 0, 0, 0, storedText.data(), 255), 1);
    ShortText text = Short("");
    auto pending = std::async(std::launch::async, [&] {
      ShortText command = Short("");
      return host.configurePad(command.data(), 0, 0, 1, text.data(), 255) != 0;
    });
    unsigned long window = 0, padId = 0;
    {
      TFinalizeUnlessShown guard{host};
      window = test::x11::FindWindow(kShutdownCaption);
      if (checkPad) {
        ClickConfigControl(window, "Manual");
        // A click before the page shows is lost.
        ASSERT_TRUE(PadPageShows(window));
        ClickConfigControl(window, "Button1");
      } else {
        ClickConfigControl(window, "StartSearch");
      }
      padId = test::x11::FindOtherWindow("Pad ID", window);
      ASSERT_NE(padId, 0u) << "the pad-ID window did not show";
      guard.shown = true;
    }
    std::thread([&] { host.FinalizeDLL(1); }).join();
    ASSERT_EQ(pending.wait_for(kShutdownGuard), std::future_status::ready) << "configurePad did not end";
    EXPECT_FALSE(pending.get());
    EXPECT_EQ(FromShort(text.data()), stored) << "the settings read in stay in the buffer";
    ShortText load = Short("registry-load"), loaded = Short("");
    EXPECT_EQ(host.configurePad(load.data(), 0, 0, 0, loaded.data(), 255), 1);
    EXPECT_EQ(FromShort(loaded.data()), stored) << "nothing else stored";
    EXPECT_TRUE(InOrder(host.LogLines(), {exchange::kExchangeCancelled, "configurePad: finish.",
                                          exchange::kShutdownBegins}));
    EXPECT_FALSE(test::x11::WindowExists(padId));
    EXPECT_FALSE(test::x11::WindowExists(window));
    exchange::SerialNextCapture(host, *pad, SerialSettings({}, kConfigShutdownCom, "KQ Pad USB"))();
  }
}

}  // namespace
}  // namespace pvpad::e2e
