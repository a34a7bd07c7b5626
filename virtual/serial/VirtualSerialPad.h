#pragma once
// A serial pad on a pseudo-terminal. The driver opens the slave path as it would
// a COM port (the pad registers "COM<n>" under HKCU
// "SOFTWARE\Pennavox\Driver\Ports" so the driver maps the number to it). Each
// time the slave is opened the pad answers as the family it plays: its type
// lines, a firmware frame, the identity and clock block and, for pads with an
// identity, the masked identity frame; then it plays the stroke scripts it was
// given as masked pen frames, paced like the 115200-baud line. Everything the
// host writes is decoded as display commands.
//
// One I/O thread per pad owns the pseudo-terminal; the button handler and the
// unplug happen on it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "script/StrokeScript.h"
#include "serial/SerialDisplay.h"
#include "serial/SerialFrames.h"
#include "serial/SerialPadTypes.h"

namespace pvpad::virt {

struct VirtualSerialPadOptions {
  SerialPadType Type = *FindSerialPadType("zpad-usb");
  int ComNumber = 0;                 // 0: no registry value
  PadIdentity Identity{0x12, 0x34, 0x56, 0x78, 0x1A};
  std::optional<PadClock> Clock = PadClock{2026, 12, 16, 10, 20, 30};  // ignored when the type has none
  bool Pressure256 = false;          // 256 pressure levels
  int BannerRepeats = 3;             // type lines per answer
  double Speed = 1.0;                // 1: the line's real rate; 4: four times faster; 0: as fast as possible
  std::chrono::milliseconds AnswerDelay{20};  // from the slave's open to the answer
  int DisplayWidth = 320, DisplayHeight = 240;
  std::optional<StrokeScript> PlayOnEveryOpen;  // played after each answer, like a pen on the pad
  bool Silent = false;               // answers nothing: a port without a pad
  int SuspiciousOpens = 0;           // the first answers also name another pad type once
  bool IdentityOnPress = false;      // the identity frame only after a button press, not at open
  int IdentityAtOpens = 0;           // with IdentityOnPress: the first opens (a search's probes) still send it
  bool HoldAnswer = false;           // each open's answer waits at a hold until a release
};

class VirtualSerialPad {
 public:
  explicit VirtualSerialPad(VirtualSerialPadOptions options = {});
  ~VirtualSerialPad();
  VirtualSerialPad(const VirtualSerialPad&) = delete;
  VirtualSerialPad& operator=(const VirtualSerialPad&) = delete;

  // Opens the pseudo-terminal (raw, 115200), registers the COM number, starts the I/O thread.
  bool Start(std::string* error = nullptr);
  // Stops the thread, closes the pseudo-terminal, removes the registry value. Also the destructor's work.
  void Stop();

  const std::string& SlavePath() const { return FSlavePath; }
  int ComNumber() const { return FOptions.ComNumber; }
  const VirtualSerialPadOptions& Options() const { return FOptions; }

  // The bytes the pad sends right after each open; a suspicious answer adds one line
  // with a second type string of the same group.
  std::vector<uint8_t> AnswerBytes(bool suspicious = false) const;
  // The pen frames (and corrupted frames) a script becomes, without pacing.
  std::vector<uint8_t> ScriptBytes(const StrokeScript& script) const;

  // Plays the script: at once when the line is open and answered, otherwise after the next answer.
  void Play(const StrokeScript& script);
  // Bytes written to the line as they are: now when open, else dropped.
  void SendRaw(std::vector<uint8_t> bytes);
  // The user presses the pad's button: a pad with IdentityOnPress sends its identity frame.
  void PressButton();
  // Called on the I/O thread for each button event of a script (button number, pressed).
  void SetButtonHandler(std::function<void(int, bool)> handler);
  // The pad goes away: the pseudo-terminal is closed and the registry value removed.
  void Unplug();
  // A script's `hold` stops what the pad sends there (it still reads the
  // line) until a release; each release lets one hold pass, reached or
  // still to come. A closed line, an unplug or Stop ends the wait.
  void Release(int count = 1);
  // The pad has reached `count` holds since it started (held or released since).
  bool WaitForHolds(int count, std::chrono::milliseconds timeout) const;

  int Opens() const;
  int Closes() const;
  bool Unplugged() const;
  int PenFramesSent() const;
  // When the last byte of each pen frame went out, in order, since the pad started.
  std::vector<std::chrono::steady_clock::time_point> PenFrameTimes() const;
  bool WaitForOpens(int count, std::chrono::milliseconds timeout) const;
  bool WaitForCloses(int count, std::chrono::milliseconds timeout) const;
  // Everything queued has been written (or dropped by a close).
  bool WaitIdle(std::chrono::milliseconds timeout) const;
  bool WaitForReceived(size_t bytes, std::chrono::milliseconds timeout) const;

  SerialDisplay Display() const;
  std::vector<uint8_t> Received() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Outgoing {
    Clock::time_point Due;
    std::vector<uint8_t> Bytes;
    size_t Written = 0;
    int Button = -1;
    bool Pressed = false;
    bool Unplug = false;
    bool PenFrame = false;
    bool Hold = false;
    int HoldNumber = 0;  // once reached: which hold of the pad's life it is
  };
  struct TimedBytes {
    uint32_t TimeMs;
    std::vector<uint8_t> Bytes;
    int Button = -1;
    bool Pressed = false;
    bool Unplug = false;
    bool PenFrame = false;
    bool Hold = false;
  };

  // Line numbers and the pad's timer go on from where the last script left them.
  std::vector<TimedBytes> Compile(const StrokeScript& script, uint8_t& line, uint32_t& timerStart) const;
  void ScheduleLocked(const std::vector<TimedBytes>& items, Clock::time_point start);
  Clock::duration LineTime(size_t bytes) const;
  void Run();
  void CloseMasterLocked();
  void LineClosedLocked();
  bool NewOpenerLocked();
  void UnplugLocked();
  void SendIdentityLocked();
  bool HeldLocked() const;

  VirtualSerialPadOptions FOptions;
  std::string FSlavePath;
  bool FRegistered = false;

  mutable std::mutex FLock;  // guards everything below
  mutable std::condition_variable FChanged;
  int FMaster = -1;
  bool FStop = false;
  bool FOpen = false;
  bool FUnplugged = false;
  bool FUnplugRequested = false;
  bool FLineMarked = false;  // this session's line carries the pad's mark
  int FOpens = 0, FCloses = 0, FPenFrames = 0;
  int FHoldsReached = 0, FReleases = 0;
  std::vector<Clock::time_point> FPenFrameTimes;
  std::deque<Outgoing> FQueue;
  Clock::time_point FLineFree{};
  std::vector<std::vector<TimedBytes>> FPendingScripts;
  std::function<void(int, bool)> FButtonHandler;
  SerialDisplay FDisplay;
  std::vector<uint8_t> FReceived;
  uint32_t FTimerStart = 0;  // timer units
  uint8_t FLine = 0;

  std::thread FThread;
};

}  // namespace pvpad::virt
