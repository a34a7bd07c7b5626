#include "devices/serial/CaptureSerial.h"

#include <string>
#include <string_view>

#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Helpers.h"
#include "devices/display/Branding.h"
#include "devices/display/LcdObjects.h"
#include "devices/display/LcdV2.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialDevice.h"
#include "devices/serial/SerialPortComponent.h"
#include "devices/serial/TryOpenPort.h"
#include "devices/serial/Wrapper.h"
#include "devices/serial/SerialFamily.h"
#include "model/DeviceParams.h"
#include "model/PadDimension.h"
#include "platform/Event.h"
#include "platform/FileIo.h"
#include "platform/ImageCodec.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

constexpr int kCapturePortTries = 3;
constexpr uint32_t kSettleMs = 200;  // after DTR and RTS, before the pad is listened to
constexpr int32_t kLogoX = 85, kLogoY = 100;
// The signing application's logo for a 320 x 240 display: far below this.
constexpr size_t kMaxPadLogoBytes = size_t(1) << 20;

void MakeSerialEvents(DriverGlobals& g) {
  if (!g.PIDReceivedEvent) g.PIDReceivedEvent = std::make_unique<platform::Event>(true, false);
  if (!g.IDReceivedEvent) g.IDReceivedEvent = std::make_unique<platform::Event>(true, false);
  g.PIDReceivedEvent->Reset();
  g.IDReceivedEvent->Reset();
}

// The serial display writes to the capture port; port errors pass as exceptions.
class TSerialLcdWriter final : public TLCDWriter {
 public:
  explicit TSerialLcdWriter(TSerialPort& port) : FPort(port) {}
  void Write(std::string_view bytes) override {
    if (!FPort.Write(bytes)) throw platform::SerialPortError("TLCDV2: writing to the display failed");
  }
  void Flush() override {
    if (!FPort.Flush()) throw platform::SerialPortError("TLCDV2: flushing the port failed");
  }

 private:
  TSerialPort& FPort;
};

// The display's end of a capture: cleared, the after-sign logo and its text.
void ShowAfterSignLogo(DriverGlobals& g) {
  WithLCD([&g](TLCDBase& lcd, TLCDHLBase&) {
    if (lcd.IsPlaceholder()) return;
    try {
      Log("stopCapture: clearing LCD.");
      lcd.ClearScreen();
      if (const int32_t pause = g.ClearDisplayPause; pause > 0) platform::Sleep(uint32_t(pause));
      TBrandingInfoDriver* branding = g.globBranding.get();
      if (branding && branding->AfterSignLogo) {
        Log("stopCapture: drawing brandAfterSignLogo.");
        lcd.DrawImage(kLogoX, kLogoY, *branding->AfterSignLogo);
      } else {
        // Another program's file: a regular file of a logo's size only (a
        // FIFO would hold the stop, a huge header would allocate for it).
        std::string file, reason;
        if (platform::ReadRegularFile(GetSigningAppFolder() + "PadLogo.bmp", kMaxPadLogoBytes, file, &reason)) {
          Log("stopCapture: drawing PadLogo.bmp");
          if (const std::optional<TBitmap> logo = platform::DecodeBmp(file)) lcd.DrawImage(kLogoX, kLogoY, *logo);
        } else if (reason != "cannot be opened") {
          Log("stopCapture: PadLogo.bmp " + reason + "; not drawn.");
        }
      }
      Log("stopCapture: writing logo text.");
      if (branding && branding->AfterSignLogoTextLeft >= 0 && branding->AfterSignLogoTextLeft <= 0xFFFF &&
          branding->AfterSignLogoTextTop >= 0 && branding->AfterSignLogoTextTop <= 0xFFFF)
        lcd.TextOut(uint16_t(branding->AfterSignLogoTextLeft), uint16_t(branding->AfterSignLogoTextTop),
                    branding->AfterSignLogoText);
    } catch (const platform::SerialPortError&) {
      // The port is closed below in any case.
    }
  });
}

}  // namespace

void InstallSerialDisplay(DriverGlobals& g, TSerialPort* port, const TPadDimension& dimension) {
  if (!g.PadHasLCD || !port) {
    InstallLCDObjects(nullptr, nullptr);
    return;
  }
  InstallLCDObjects(std::make_unique<TLCDV2>(std::make_unique<TSerialLcdWriter>(*port),
                                             dimension.LcdWidthLogical, dimension.LcdHeightLogical),
                    std::make_unique<TLCDHLV2>(g.globLCDHLData.get()));
}

bool StartSerialCapture(DriverGlobals& g, TWrapper* wrapper, const TDeviceParams& /*params*/,
                        const TPadDimension& dimension) {
  if (!wrapper) throw std::logic_error("the serial wrapper does not exist");
  InstallSerialDisplay(g, &wrapper->Comm(), dimension);
  wrapper->ReceiveParser().EchoLineOut = [](int x1, int y1, int x2, int y2) {
    WithLCD([&](TLCDBase&, TLCDHLBase& hl) { hl.LineOut(uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2)); });
  };
  MakeSerialEvents(g);

  TSerialPort& port = wrapper->Comm();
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

void CloseP(TSerialPort* port, const TSerialFamilyServices& services) {
  Log("CloseP: entering.");
  try {
    auto& g = Globals();
    if (port) {
      const int32_t pauses[3] = {g.SerialClosePause1, g.SerialClosePause2, g.SerialClosePause3};
      try {
        CloseSerialPadPort(*port, pauses);
      } catch (const platform::SerialPortError&) {
        port->Close();
      }
    }
    InstallLCDObjects(nullptr, nullptr);
    if (g.IDReceivedEvent) g.IDReceivedEvent->Reset();
    if (g.PIDReceivedEvent) g.PIDReceivedEvent->Reset();
  } catch (const std::exception& e) {
    if (services.ShowUnhandledException) services.ShowUnhandledException("CloseP", e.what());
    throw;
  }
  Log("CloseP: exiting.");
}

void CloseSerialCapture(DriverGlobals& g, TWrapper* wrapper, const TSerialFamilyServices& services, bool showLogo) {
  if (showLogo) ShowAfterSignLogo(g);
  Log("stopCapture: closing port.");
  CloseP(wrapper ? &wrapper->Comm() : nullptr, services);
}

}  // namespace pvpad
