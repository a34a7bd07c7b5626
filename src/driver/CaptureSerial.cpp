// The serial pads' capture branch: the capture port (globComm) opened for a
// capture and closed with the pad's close sequence.
#include <string>
#include <string_view>

#include "base/FileLog.h"
#include "base/Helpers.h"
#include "devices/display/LcdObjects.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialDevice.h"
#include "devices/serial/SerialPortComponent.h"
#include "devices/serial/TryOpenPort.h"
#include "devices/serial/Wrapper.h"
#include "driver/CaptureBranches.h"
#include "driver/CaptureControl.h"
#include "driver/UnhandledMessage.h"
#include "model/DeviceParams.h"
#include "model/PadDimension.h"
#include "platform/Event.h"
#include "platform/FileIo.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

void Log(std::string_view text) { GetFileLog().AddLine(text); }

constexpr int kCapturePortTries = 3;
constexpr uint32_t kSettleMs = 200;  // after DTR and RTS, before the pad is listened to
constexpr int32_t kLogoX = 85, kLogoY = 100;

void MakeSerialEvents(DriverGlobals& g) {
  if (!g.PIDReceivedEvent) g.PIDReceivedEvent = std::make_unique<platform::Event>(true, false);
  if (!g.IDReceivedEvent) g.IDReceivedEvent = std::make_unique<platform::Event>(true, false);
  g.PIDReceivedEvent->Reset();
  g.IDReceivedEvent->Reset();
}

// The display's end of a capture: cleared, the after-sign logo and its text.
void ShowAfterSignLogo(DriverGlobals& g) {
  if (!g.globLCD || g.globLCD->IsPlaceholder()) return;
  try {
    Log("stopCapture: clearing LCD.");
    g.globLCD->ClearScreen();
    if (const int32_t pause = g.ClearDisplayPause; pause > 0) platform::Sleep(uint32_t(pause));
    // TODO(branding): the branding's after-sign logo comes first, then its text at its position.
    std::string logo;
    if (platform::ReadWholeFile(GetSigningAppFolder() + "PadLogo.bmp", logo)) {
      Log("stopCapture: drawing PadLogo.bmp");
      // TODO(displays): the BMP reader; the logo is then drawn at (kLogoX, kLogoY).
      (void)kLogoX;
      (void)kLogoY;
    }
    Log("stopCapture: writing logo text.");
  } catch (const platform::SerialPortError&) {
    // The port is closed below in any case.
  }
}

}  // namespace

bool StartSerialCapture(DriverGlobals& g, const TDeviceParams& /*params*/, const TPadDimension& /*dimension*/) {
  if (!g.globWrapper || !g.globComm) throw std::logic_error("the serial wrapper does not exist");
  // TODO(Wintab): the tablets' active pad dimension takes the sensor box here.
  // TODO(displays): a pad with a display gets TLCDHLV2 on globLCDHLData and
  // TLCDV2 on globComm with the dimension's logical display size.
  InstallLCDObjects(nullptr, nullptr);
  g.globWrapper->ReceiveParser().EchoLineOut = [&g](int x1, int y1, int x2, int y2) {
    if (g.globLCDHL) g.globLCDHL->LineOut(x1, y1, x2, y2);
  };
  MakeSerialEvents(g);

  TSerialPort& port = *g.globComm;
  port.SetPortNumber(g.ComPort);
  const std::string name = port.PortName();
  Log("StartRead2: Opening serial port " + name);
  const bool opened = TryOpenPort(
      [&port](std::string& errorText) {
        try {
          port.Open();
          return true;
        } catch (const platform::SerialPortError& e) {
          errorText = e.what();
          return false;
        }
      },
      name, kCapturePortTries, true, "StartRead2");
  if (!opened) {
    Log("StartRead2: Serial device cannot be opened.");
    return false;
  }
  port.SetDtr(true);
  port.SetRts(true);
  platform::Sleep(kSettleMs);
  // No stored identity is written here: the start has just reset it, and the
  // pad's own identity frames set it (and unmask its pen frames), also when
  // it differs from the one the settings carry.
  Log("StartRead2: Serial device opened and initialized.");
  return true;
}

void CloseP() {
  Log("CloseP: entering.");
  WithUnhandledMessage("CloseP", [] {
    auto& g = Globals();
    if (g.globComm) {
      const int32_t pauses[3] = {g.SerialClosePause1, g.SerialClosePause2, g.SerialClosePause3};
      try {
        CloseSerialPadPort(*g.globComm, pauses);
      } catch (const platform::SerialPortError&) {
        g.globComm->Close();
      }
    }
    InstallLCDObjects(nullptr, nullptr);
    if (g.IDReceivedEvent) g.IDReceivedEvent->Reset();
    if (g.PIDReceivedEvent) g.PIDReceivedEvent->Reset();
  });
  Log("CloseP: exiting.");
}

void CloseSerialCapture(DriverGlobals& g, bool showLogo) {
  if (showLogo) ShowAfterSignLogo(g);
  Log("stopCapture: closing port.");
  CloseP();
}

}  // namespace pvpad
