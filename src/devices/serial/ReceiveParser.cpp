#include "devices/serial/ReceiveParser.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "PVPad.h"
#include "base/FileLog.h"
#include "capture/FrameFilter.h"
#include "devices/serial/SerialProtocol.h"
#include "devices/serial/Wrapper.h"
#include "model/PID.h"
#include "model/ParamStrParser.h"
#include "platform/Codepage.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// The older lines' type strings and the names they stand for, in test order.
struct OlderLine {
  std::string_view Text, Name;
};
constexpr OlderLine kOlderLines[] = {
    {"ZPadBT", "ZPad BT"}, {"ZPadUSB", "ZPad USB"}, {"ZPadS", "ZPad S"},
    {"oradRPadUSB", "oradR Pad USB"}, {"oradRPadS", "oradR Pad S"},
};

constexpr size_t kTypeTextEnough = 50;   // with an older-line string: the answer is complete
constexpr size_t kTypeTextLimit = 100;   // more than this: the answer is over anyway
// A position is decoded once a whole frame's bytes are there.
constexpr size_t kFrameWait = 12;

// The host canvas's own lock for the frame phase.
class HostCanvasHold {
 public:
  explicit HostCanvasHold(const PVCanvas* c) : C(c) {
    if (C && C->lock) C->lock(C->user);
  }
  ~HostCanvasHold() {
    if (C && C->unlock) C->unlock(C->user);
  }
  HostCanvasHold(const HostCanvasHold&) = delete;
  HostCanvasHold& operator=(const HostCanvasHold&) = delete;

 private:
  const PVCanvas* C;
};

std::string PadTypeLower(DriverGlobals& g) {
  std::scoped_lock hold(g.ValueLock);
  return platform::AnsiLowerCase(std::string_view(g.PadTypeStr).substr(0, 4));
}

}  // namespace

void TSerialReceiveParser::OnStartReadFoo() {
  SerialTypePending = true;
  SerialDelayBuffer.Clear();
}

void TSerialReceiveParser::OnStartRead2() {
  SerialTypeText.clear();
  FHeaders = FGoodPen = 0;
  SerialLastDrawnLine = 0;
  SerialFirstPoint = true;
  LcdEchoX = LcdEchoY = -1;
}

void TSerialReceiveParser::TypePhase(std::string_view data) {
  SerialTypeText.append(data);
  const std::string& text = SerialTypeText;
  if (G.OEMType == 255 || G.OEMType == 0) {
    const std::string lower = platform::AnsiLowerCase(text);
    if (lower.find("pennavox") != std::string::npos) G.OEMType = 1;
    if (lower.find("pennaoems") != std::string::npos) G.OEMType = 2;
  }
  bool ended = false;
  for (const auto& line : kOlderLines) {
    if (text.find(line.Text) == std::string::npos) continue;
    {
      std::scoped_lock hold(G.ValueLock);
      G.PadTypeStr = std::string(line.Name);
    }
    SerialTypePending = false;
    ended = true;
  }
  int version = 1;
  if (text.find("* V2.") != std::string::npos)
    version = 2;
  else if (text.find("* V3.") != std::string::npos)
    version = 3;
  else if (text.find("* V4.") != std::string::npos)
    version = 4;
  bool pad255 = false;
  // setPadSettings may rewrite the parser on the host's thread meanwhile.
  if (G.globPSP) pad255 = WithPSP(G, [&](TParamStrParser& psp) {
    psp.Params.DeviceVersion = version;
    return psp.GetMaxPressure() >= 255;
  });
  if (G.BioDataLock && G.globBioData) {
    std::scoped_lock hold(*G.BioDataLock);
    G.globBioData->Pad255 = pad255;
  }
  if (ended) {
    if (text.size() >= kTypeTextEnough) {
      if (G.IDReceivedEvent) G.IDReceivedEvent->Set();
    } else {
      SerialTypePending = true;
    }
  }
  if (text.size() > kTypeTextLimit) SerialTypePending = false;
}

void TSerialReceiveParser::Receive(std::string_view data) {
  if (SerialTypePending) {
    TypePhase(data);
    data = {};
    if (SerialTypePending) return;
  }
  FWork.assign(SerialTypeText);
  FWork.append(data);
  SerialTypeText.clear();

  // The canvas pointer is read under CanvasLock; the copy keeps the descriptor alive.
  std::shared_ptr<PVCanvas> canvas;
  if (G.CanvasLock) {
    std::scoped_lock hold(*G.CanvasLock);
    canvas = G.globCanvas;
  }
  FBlockTestArmed = true;

  auto* b = reinterpret_cast<uint8_t*>(FWork.data());
  const size_t n = FWork.size();
  for (size_t i = 0; i < n; ++i) {
    // Fewer than a frame's bytes wait for the next chunk. A complete frame is
    // decoded at once: waiting for a byte after it would hold every point one
    // frame period back and never decode the last frame of a signature.
    if (i + kFrameWait > n) {
      SerialTypeText.push_back(char(b[i]));
      continue;
    }
    uint8_t* at = b + i;
    bool block = false;
    if (SerialFramePos >= 12) {
      if (FBlockTestArmed && serial::IsClockBlock(at, FRunFlag)) {
        FBlockTestArmed = false;
        HandleBlock(at);
        block = true;
      }
      SerialFramePos = 0;
      FRunFlag = 0;
    }
    ++SerialFramePos;
    // A block whose identity begins like a frame header is no frame.
    if (!block && serial::IsFrameHeader(at)) {
      SerialFramePos = 1;
      FRunFlag = at[2];
      ++FHeaders;
      HandleHeader(at);
      if (at[2] != serial::kFirmwareFlag && !serial::IsIdentityFlag(at[2])) HandlePen(at, canvas.get());
    }
  }
}

void TSerialReceiveParser::HandleHeader(uint8_t* b) {
  const uint8_t flag = b[2];
  if (flag == serial::kFirmwareFlag) {
    if (G.IDReceivedEvent) G.IDReceivedEvent->Set();
    if (G.OEMType == 255) G.OEMType = 0;
    return;
  }
  if (!serial::IsIdentityFlag(flag)) return;
  const TPadId pid = serial::UnmaskIdentity(b);
  {
    std::scoped_lock hold(G.ValueLock);
    G.globPID = pid;
  }
  G.PIDReceived = true;
  if (G.BioDataLock && G.globBioData) {
    std::scoped_lock hold(*G.BioDataLock);
    G.globBioData->PID = pid;
  }
  LogPID("PID", "CPReceiveCallBack(2)", pid);
  if (G.PIDReceivedEvent) G.PIDReceivedEvent->Set();
}

void TSerialReceiveParser::HandleBlock(const uint8_t* b) {
  const std::string type = PadTypeLower(G);
  if (type == "zpad" || type == "kq p") {
    TPadId id;
    for (size_t k = 0; k < 5; ++k) id[k] = b[k];
    TPadId current;
    {
      std::scoped_lock hold(G.ValueLock);
      current = G.globPID;
    }
    if (G.PIDChangeCount >= 2) {
      LogPID("PID", "CPReceiveCallBack(1), ignoring", id);
    } else if (id == current) {
      GetFileLog().AddBranchLine("PID", "CPReceiveCallBack(1): same PID");
    } else {
      ++G.PIDChangeCount;
      {
        std::scoped_lock hold(G.ValueLock);
        G.globPID = id;
      }
      if (G.BioDataLock && G.globBioData) {
        std::scoped_lock hold(*G.BioDataLock);
        G.globBioData->PID = id;
      }
      LogPID("PID", "CPReceiveCallBack(1)", id);
    }
  }
  if (serial::BlockHasNoClock(b)) return;
  const GMTStampType stamp = type == "zpad" ? GMTStampType{} : serial::BlockClock(b);
  if (G.BioDataLock && G.globBioData) {
    std::scoped_lock hold(*G.BioDataLock);
    G.globBioData->GMTStamp = stamp;
  }
}

void TSerialReceiveParser::HandlePen(uint8_t* b, const PVCanvas* canvas) {
  TPadId pid;
  {
    std::scoped_lock hold(G.ValueLock);
    pid = G.globPID;
  }
  // Unmasked in place: the checksum is over the plain bytes.
  for (size_t k = 0; k < 5; ++k) b[3 + k] ^= pid[k];
  if (!serial::ChecksumHolds(b)) return;
  ++FGoodPen;

  serial::PenSample s;
  if (G.BioDataLock && G.globBioData) {
    std::scoped_lock hold(*G.BioDataLock);
    s = serial::DecodePen(b, G.globBioData->Pad255, !G.Ignore256Levels);
  } else {
    bool pad255 = false;
    s = serial::DecodePen(b, pad255, !G.Ignore256Levels);
  }
  const TSerialPoint out = SerialDelayBuffer.Delay({s.X, s.Y, s.Pressure, s.Line});
  if (out.X == -1) return;

  const int64_t timer = s.Timer;
  if (SerialFirstPoint) {
    SerialFirstPoint = false;
    SerialPauseOffset = 0;
    SerialLastTick = platform::TickCount();
    SerialLastLine = out.Line;
    SerialLastTimer = SerialTimerBase = timer;
  }
  if (out.Line != SerialLastLine) {
    SerialPauseOffset += uint32_t(platform::TickCount() - SerialLastTick);
    SerialLastLine = out.Line;
  }
  // The 14-bit timer (d6 + d7 x 128) wrapped: it counts 0..16383, so one turn
  // is 16384 units. A turn of 16383 would give the frame after 16383 the
  // number of the frame before it; a pad that turned at 16383 would only skip
  // one number here, never repeat one.
  if (timer < SerialLastTimer) SerialTimerBase -= serial::kTimerTurn;
  const int64_t elapsed = timer - SerialTimerBase;
  TDataFrameEx frame{uint32_t(out.X), uint32_t(out.Y), out.Pressure, uint32_t(elapsed), out.Line,
                     uint32_t(int64_t(std::trunc(double(elapsed) * 2.69)) + SerialPauseOffset)};

  std::shared_ptr<TFrameFilterBase> filter;
  if (G.BioDataLock) {
    std::scoped_lock hold(*G.BioDataLock);
    filter = G.globFrameFilter;
  }
  if (!filter) return;
  filter->AddFrame(frame);
  TDataFrameEx f;
  while (filter->ExtractFrame(f)) {
    TOutputBioDataItem t;
    if (G.BioDataLock && G.globBioData) {
      std::scoped_lock hold(*G.BioDataLock);
      G.globBioData->AddInputFrame(f, &t);
    }
    SerialLastTick = platform::TickCount();
    SerialLastTimer = timer;
    const bool newLine = int64_t(f.LineNumber) != SerialLastDrawnLine;
    Echo(f.x, f.y, newLine);
    if (canvas && G.CanvasLock) {
      std::scoped_lock hold(*G.CanvasLock);
      // Unregistered since the frame phase began: nothing more is drawn on it.
      if (G.globCanvas.get() != canvas) continue;
      // The host's own lock inside CanvasLock, always in this order; the
      // change handler runs with no library lock, so it may call back.
      HostCanvasHold hostLock(canvas);
      // Cleared whenever a stroke starts, a new line included: left set, it
      // would restart the stroke at the next point and lose this segment.
      const bool freshStroke = G.NewInkStroke.exchange(false);
      if (newLine || freshStroke) {
        SerialLastDrawnLine = f.LineNumber;
        FStroke.MoveTo(float(t.x), float(t.y));
      }
      FStroke.LineTo(s.Pressure > 127 ? 127 : s.Pressure, 0, *canvas, float(t.x), float(t.y));
      if (OnCanvasChanged) OnCanvasChanged();
    } else {
      SerialLastDrawnLine = f.LineNumber;
    }
  }
}

void TSerialReceiveParser::Echo(uint32_t x, uint32_t y, bool newLine) {
  const bool inArea = x > 670 && y > 1090;
  const auto ex = int32_t(std::trunc((double(x) - 670) / 8.5));
  const auto ey = int32_t(std::trunc((double(y) - 1090) / 8.3));
  if (newLine) {
    FBlockTestArmed = true;
    if (inArea) {
      LcdEchoX = ex;
      LcdEchoY = ey;
    }
    return;
  }
  if (!inArea || (ex == LcdEchoX && ey == LcdEchoY)) return;
  if (LcdEchoX > 0 && LcdEchoY > 0 && ex < 320 && ey < 240 && (G.DriverOptions & kOptionNoDisplayEcho) == 0 &&
      EchoLineOut) {
    // The echo is a courtesy on the pad's display: a failed write costs that
    // line only, never the frames of the chunk being read.
    try {
      EchoLineOut(LcdEchoX, LcdEchoY, ex, ey);
    } catch (const std::exception& e) {
      GetFileLog().AddLine(std::string("TSerialReceiveParser.Echo: display write failed: ") + e.what());
    } catch (...) {
      GetFileLog().AddLine("TSerialReceiveParser.Echo: display write failed: unknown exception");
    }
  }
  LcdEchoX = ex;
  LcdEchoY = ey;
}

void CPReceiveCallBack(TSerialReceiveParser& parser, std::string_view data) {
  try {
    parser.Receive(data);
  } catch (const std::exception& e) {
    // Logged and ended here: nothing leaves the port's receive thread.
    GetFileLog().AddLine(std::string("Unhandled exception in CPReceiveCallBack: ") + e.what());
  } catch (...) {
    GetFileLog().AddLine("Unhandled exception in CPReceiveCallBack: unknown exception");
  }
}

}  // namespace pvpad
