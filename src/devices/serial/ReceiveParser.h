#pragma once
// The capture-time parser of the serial pads: the type answer first, then the
// 12-byte frames (bytes layout in SerialProtocol.h). Decodes pen frames through
// the delay buffer and the frame filter into the biometric record, keeps the
// pad identity and the signature's time stamp, echoes the pen on the pad's
// display and draws the live stroke on the host canvas.
// Runs on the port's receive thread, never on two threads at once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "PVPad.h"
#include "capture/InkStroke.h"
#include "devices/serial/DelayBuffer.h"

namespace pvpad {

struct DriverGlobals;

// Driver option bit that keeps the pen echo off the pad's display.
inline constexpr uint32_t kOptionNoDisplayEcho = PVPAD_OPT_NO_PEN_ECHO;

class TSerialReceiveParser {
 public:
  explicit TSerialReceiveParser(DriverGlobals& g) : G(g) {}

  // Capture start, first half: the type answer is awaited again, the delay buffer empty.
  void OnStartReadFoo();
  // Capture start, second half: no text kept, counters zero, first point next.
  void OnStartRead2();
  // One chunk as the port delivered it. Throws only what its sinks throw.
  void Receive(std::string_view data);

  // Draws a line on the pad's display (the display code installs it).
  std::function<void(int x1, int y1, int x2, int y2)> EchoLineOut;
  // Called after ink was drawn on the host canvas (under CanvasLock).
  std::function<void()> OnCanvasChanged;

  bool TypePending() const { return SerialTypePending; }
  uint32_t HeadersSeen() const { return FHeaders; }
  uint32_t GoodPenFrames() const { return FGoodPen; }
  const std::string& KeptText() const { return SerialTypeText; }

 private:
  void TypePhase(std::string_view data);
  void HandleBlock(const uint8_t* b);
  void HandleHeader(uint8_t* b);
  void HandlePen(uint8_t* b, const struct PVCanvas* canvas);
  void Echo(uint32_t x, uint32_t y, bool newLine);

  DriverGlobals& G;
  bool SerialTypePending = false;
  std::string SerialTypeText;
  std::string FWork;  // kept text plus the new chunk; reused, so no allocation per call
  int32_t SerialFramePos = 0;
  uint32_t FHeaders = 0, FGoodPen = 0;
  bool SerialFirstPoint = true;
  int64_t SerialTimerBase = 0, SerialLastTimer = 0;
  int32_t SerialLastLine = 0;
  uint32_t SerialLastTick = 0;
  int64_t SerialPauseOffset = 0;
  TSerialDelayBuffer SerialDelayBuffer;
  int64_t SerialLastDrawnLine = 0;
  int32_t LcdEchoX = -1, LcdEchoY = -1;
  bool FBlockTestArmed = true;
  uint8_t FRunFlag = 0;  // flag of the frame the current 12 bytes began with; 0 for none
  TInkStroke FStroke;
};

// The receive event's entry: the wrapper's parser, when the driver runs.
void CPReceiveCallBack(TSerialReceiveParser& parser, std::string_view data);

}  // namespace pvpad
