// The serial capture parser on arbitrary bytes in arbitrary chunks: no read
// past the input, no crash, at most twelve bytes kept between chunks once the
// type answer is over, and only frames the record can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "PVPad.h"
#include "capture/FrameFilter.h"
#include "devices/serial/ReceiveParser.h"
#include "platform/Event.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

using namespace pvpad;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DriverGlobals g;
  g.BioDataLock = std::make_unique<std::mutex>();
  g.CanvasLock = std::make_unique<std::mutex>();
  g.globBioData = std::make_unique<TBioData>();
  g.globBioData->SetInputDevice(dkPennavox, 1);
  g.globBioData->Fit(TRect{0, 0, 31, 31}, 0);
  g.globFrameFilter = std::make_shared<TFrameFilterTransparent>(TDeviceParams{});
  g.IDReceivedEvent = std::make_unique<platform::Event>();
  g.PIDReceivedEvent = std::make_unique<platform::Event>();
  g.Ignore256Levels = (data[0] & 0x80) != 0;
  // A small canvas: live ink must stay inside its pixels.
  static uint8_t pixels[32 * 32 * 3];
  g.globCanvas = std::make_shared<PVCanvas>(
      PVCanvas{sizeof(PVCanvas), 32, 32, 32 * 3, 24, pixels, nullptr, nullptr, nullptr, nullptr});
  TSerialReceiveParser parser(g);
  parser.OnStartReadFoo();
  parser.OnStartRead2();
  // The first byte picks the chunk size.
  const size_t chunk = 1 + (data[0] & 0x3F);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t at = 0; at < input.size(); at += chunk) {
    parser.Receive(input.substr(at, chunk));
    if (!parser.TypePending() && parser.KeptText().size() > 12) std::abort();
  }
  for (const TDataFrameEx& f : g.globBioData->InputFrames)
    if (f.x > 4096 || f.y > 4096 || f.z > 255 || f.LineNumber > 255) std::abort();
  return 0;
}
