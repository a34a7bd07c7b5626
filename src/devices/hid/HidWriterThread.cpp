/*
 * Runs one background thread per endpoint that sends one write-RAM command at a time through the
 * pad library. Write fills the shared FCommand only while CtsEvent is set, resets it and sets
 * RtsEvent. Execute waits for that request or for termination, writes the first FDataBlockSize
 * bytes of the command, records the outcome and sets CtsEvent again. The two events hand the
 * command buffer back and forth, so a caller waits on CtsEvent before the next Write.
 */
#include "devices/hid/HidWriterThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/FileLog.h"
#include "platform/Thread.h"
#include "platform/ThreadTop.h"

namespace pvpad {

namespace {
// snprintf cuts any line longer than 255 characters.
void Log(const char* format, uint32_t endPoint, const char* what = "") {
  char line[256];
  std::snprintf(line, sizeof line, format, int(endPoint), what);
  GetFileLog().AddLine(line);
}
}  // namespace

// The block size is clamped to THIDInReport::kSize, so a larger request still sends at most one
// report.
THidInputVGTinzelM_DeviceData::THidInputVGTinzelM_DeviceData(TPvPadCom& padCom, TDeviceHandle ADevice,
                                                             uint32_t AEndPoint, uint32_t ADataBlockSize)
    : m_padCom(padCom),
      FDevice(ADevice),
      FEndPoint(AEndPoint),
      FDataBlockSize(std::min<uint32_t>(ADataBlockSize, THIDInReport::kSize)) {
  // The thread starts in the body, after every member it uses has been constructed.
  m_thread = std::thread([this] { platform::RunThreadTop("THidInputVGTinzelM_DeviceData", [this] { Execute(); }); });
}

THidInputVGTinzelM_DeviceData::~THidInputVGTinzelM_DeviceData() {
  // Terminate must come first: Execute waits without a timeout, so the join would otherwise block
  // for ever.
  Terminate();
  if (m_thread.joinable()) m_thread.join();
}

void THidInputVGTinzelM_DeviceData::Terminate() { FTerminateEvent.Set(); }

bool THidInputVGTinzelM_DeviceData::Write(uint16_t Address, const uint8_t* Data, uint32_t Size) {
  // These two refusals leave LastError unchanged.
  if (Size > THIDInReport::kPayloadV3Size || (Size > 0 && Data == nullptr)) return false;
  if (!FCtsEvent.IsSet()) {
    FLastError = kErrorBusy;
    return false;
  }
  // Until the thread sets CtsEvent again, any further Write returns busy, so FCommand is not
  // overwritten mid-send.
  FCtsEvent.Reset();
  FCommand = THIDInReport{};
  FCommand.Command() = 25;
  FCommand.SetAddress(Address);
  FCommand.SetLength(static_cast<uint16_t>(Size));
  if (Size > 0) std::memcpy(FCommand.Payload(), Data, Size);
  FRtsEvent.Set();
  return true;
}

void THidInputVGTinzelM_DeviceData::Execute() {
  platform::SetCurrentThreadName("pvpad-ramwriter");
  try {
    for (;;) {
      // Index 0 is the request; the terminate event or any other result ends the loop.
      const int which = platform::Event::WaitAny({&FRtsEvent, &FTerminateEvent}, platform::kInfinite);
      if (which != 0) break;
      bool ok = false;
      try {
        // An exception here is logged and counts as a failed write; the loop goes on.
        ok = m_padCom.WriteFile(FDevice, FEndPoint, FCommand.Bytes.data(), FDataBlockSize) != 0;
      } catch (const std::exception& e) {
        Log("THidInputVGTinzelM_DeviceData.Execute: exception on endpoint %d. %s", FEndPoint, e.what());
      }
      // The result is stored before CtsEvent is set, so a caller woken by CtsEvent reads this
      // write's outcome.
      FWriteResult = ok;
      // The library reports no error number of its own for a refused write.
      if (!ok) FLastError = 1;
      FCtsEvent.Set();
    }
  } catch (const std::exception& e) {
    GetFileLog().AddLine(std::string("THidInputVGTinzelM_DeviceData.Execute: exception occurred, exiting. ") +
                         e.what());
  }
  Log("THidInputVGTinzelM_DeviceData.Execute: thread for endpoint %d terminated.", FEndPoint);
}

}  // namespace pvpad
