// getPadSettings' wizard in the test process, on fake window services: what
// its identity exchange changed of the configured device comes back when the
// wizard is cancelled, as after the configuration window's Cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "X11Support.h"
#include "devices/display/Branding.h"
#include "driver/LibraryRoot.h"
#include "driver/PadChoice.h"
#include "model/PID.h"
#include "model/ParamStrParser.h"
#include "platform/Event.h"
#include "platform/UiThread.h"
#include "platform/WindowThread.h"
#include "windows/ConfigWizard.h"
#include "windows/WindowServices.h"

namespace pvpad {
namespace {

using namespace test::x11;

// The branding's caption, the wizard's title: one of this test's own.
constexpr const char* kCancelledWizardCaption = "Wizard Cancel Test";
constexpr uint32_t kExchangeGuardMs = 20000;
constexpr auto kWizardCloseGuard = std::chrono::seconds(20);
constexpr int kFoundPort = 212;
constexpr uint8_t kConfiguredOEMType = 2;
constexpr uint8_t kExchangeOEMType = 1;
const TPadId kConfiguredPID{0x12, 0x34, 0x56, 0x78, 0x1A};

class TNothingSearched final : public TWizardSearch {};

TDeviceParams FoundSerialPad() {
  TDeviceParams p;
  p.Kind = dkPennavox;
  p.PortNumber = kFoundPort;
  p.DeviceName = "ZPad USB V3";
  p.HasID = true;
  p.DeviceVersion = 3;
  p.OEMType = kConfiguredOEMType;
  return p;
}

Rect CancelledWizardRect(const char* name) {
  for (const auto& c : ConfigWizardSpec({}, TWizardTexts::Read()).controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}

// A root of the test's own, started, with a settings parser and a branding.
class TStartedRoot {
 public:
  TStartedRoot() {
    InstallLibraryRoot(&root);
    root.StartupGate.Started = true;
    root.Globals.globPSP = std::make_unique<TParamStrParser>();
    root.Globals.globBranding = std::make_unique<TBrandingInfoDriver>();
    root.Globals.globBranding->DialogsCaption = kCancelledWizardCaption;
  }
  ~TStartedRoot() { InstallLibraryRoot(nullptr); }
  TStartedRoot(const TStartedRoot&) = delete;
  TStartedRoot& operator=(const TStartedRoot&) = delete;
  TLibraryRoot root;
};

// The search finds one serial pad; its exchange is cancelled in the pad-ID
// window, which leaves the identity cleared and the firmware family its
// capture read. The wizard is back on its selection page then.
TEST(ConfigWizardCancel, CancelAndTheCloseImagePutBackTheIdentityAndTheFirmwareFamily) {
  TStartedRoot scoped;
  DriverGlobals& g = scoped.root.Globals;
  g.ConfigAutoSearch = true;
  platform::Event exchanged(true);
  TWindowServices s;
  s.MakeWizardSearch = [](const TWizardSearchRequest&, TWizardSearchEvents events) {
    // The events reach the wizard on the window thread, as the search's do.
    platform::PostToWindowThread([events] {
      events.OnDeviceFound(FoundSerialPad(), 0);
      events.OnFinish();
    });
    return std::make_unique<TNothingSearched>();
  };
  s.GetDeviceID = [&](const TDeviceParams&, uint64_t) {
    {
      std::scoped_lock hold(g.ValueLock);
      ClearPID(g.globPID);
    }
    g.OEMType = kExchangeOEMType;
    exchanged.Set();
    return false;
  };
  s.ReadPID = [&] {
    std::scoped_lock hold(g.ValueLock);
    return g.globPID;
  };
  s.SetOEMType = [&](uint8_t oemType) { g.OEMType = oemType; };
  s.ResetPID = [&] {
    std::scoped_lock hold(g.ValueLock);
    ClearPID(g.globPID);
  };
  s.AllowedKinds = [] { return AllDeviceKinds; };
  ScopedWindowServices services(std::move(s));

  for (const char* way : {"BitBtnCancel", "CloseImage"}) {
    SCOPED_TRACE(way);
    {
      std::scoped_lock hold(g.ValueLock);
      g.globPID = kConfiguredPID;
    }
    g.OEMType = kConfiguredOEMType;
    exchanged.Reset();
    auto pending = std::async(std::launch::async, [] { return ChoosePadSettings("", true); });
    const unsigned long window = FindWindow(kCancelledWizardCaption);
    ASSERT_TRUE(exchanged.Wait(kExchangeGuardMs)) << "the found pad's exchange ran";
    const Rect target = CancelledWizardRect(way);
    Click(window, target.x + target.width / 2, target.y + target.height / 2);
    if (pending.wait_for(kWizardCloseGuard) != std::future_status::ready) {
      platform::LibraryUiThread().CloseWindows();
      ADD_FAILURE() << "the wizard did not close";
    }
    EXPECT_EQ(pending.get(), "");
    {
      std::scoped_lock hold(g.ValueLock);
      EXPECT_EQ(g.globPID, kConfiguredPID);
    }
    EXPECT_EQ(g.OEMType.load(), kConfiguredOEMType);
    EXPECT_FALSE(WindowExists(window));
  }
}

}  // namespace
}  // namespace pvpad
