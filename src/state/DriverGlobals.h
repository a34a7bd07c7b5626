#pragma once
// The driver's process-wide state: every value the exported functions and the
// device code share, with its value at load, the objects the start-up makes,
// and the locks that guard them. One instance, owned by the library's
// root object (driver/LibraryRoot.h), reached through Globals().
//
// Threads: plain values are atomics. Composite values (texts, memory blocks,
// bitmaps, rectangles) name the lock that guards them. The start-up objects are
// made and freed only by InitializeDLL / FinalizeDLL (driver/); between the two they stay
// put, so their pointers may be read without a lock (the objects guard themselves
// or name their lock).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PVPad.h"
#include "model/DeviceTypes.h"

struct PVCanvas;  // host canvas descriptor of the public header

namespace pvpad {

class TBitmap;
namespace platform {
class Event;
}

// Start-up objects; their classes live with the subsystem that owns them.
class TPvPadCom;
class TVgUiDriver;
class TBioDataExportManager;
class TSignFinishedHandler;
class TCaptureShared;
class TLCDHLData;
class TLCDBase;
class TLCDHLBase;
class TBioData;
class TParamStrParser;
class TBrandingInfoDriver;
class TDeviceKindFilter;
class TVGV3Emulation;
class TDeviceResourcesHolder;
class TThreadSafeBoolean;
class TDeviceRuntimeParamsHolder;
class TPadSerialFilter;
class TBitmapTracer;
class TSmoothData;
// Made elsewhere, kept here.
class TFrameFilterBase;
struct TDocViewerUse;
class TDeviceFamilies;

// Host procedure without parameters (button handlers, sign-finished callback).
using THostProc = void (*)();

// Five bytes of pad identity.
using TPadId = std::array<uint8_t, 5>;

struct TSignatureRectangle {
  uint16_t X = 0, Y = 0, Width = 0, Height = 0;
  uint32_t Color = 0;  // COLORREF 0x00BBGGRR
};

struct TSignEnvironment {
  // 0 device capture, 1 image capture (StartSignWithImage).
  std::atomic<uint8_t> Mode{0};
};

struct DriverGlobals {
  DriverGlobals();
  ~DriverGlobals();
  DriverGlobals(const DriverGlobals&) = delete;
  DriverGlobals& operator=(const DriverGlobals&) = delete;

  // --- Start-up state -------------------------------------------------------
  std::atomic<bool> DLLInitialized{false};
  std::atomic<bool> COMInitialized{false};
  std::atomic<bool> InUnitFinalization{false};
  // Library folder with a trailing "/" ("./" when unknown); set by start-up.
  std::string LibraryFolder = "./";  // written only by start-up

  // --- Lock order ------------------------------------------------------------
  // The one list of the driver's locks (docs/architecture.md gives the rules
  // around it). A thread holding one takes only locks further down:
  //   1. CaptureLock: a capture's start and stop, shut-down's stop,
  //      CaptureRunning/CaptureKind writes, the HID family's object of the
  //      capture. Inside: all below.
  //   2. DeviceLock: CaptureStarting, globDocViewer, the document-viewer and
  //      dialog-script exports. Inside: all below.
  //   3. DisplayLock: globLCD, globLCDHL and every call into them (exports,
  //      capture start and end, the serial echo, the pad-ID worker's font);
  //      the HID displays write to their pads under it. Inside: a pad's own
  //      locks (its command lock) and below, ValueLock.
  //   4. THidInputFactory::FHiCS: the factory's object, its generation and use
  //      counts. Inside: the pad locks and below.
  //   5. A pad object's own locks, in this order: the open count (OpenUse,
  //      CloseUse), the command lock (one command and the wait for its
  //      answer, re-entrant), then one of: SPCS (the encrypted pads'
  //      preview), a first-generation pad's AKCS, an encrypted pad's
  //      held-report lock FHeldLock, a colour pad's button-poll lock FPollCS
  //      (devices/hid/HidButtonPollThread.h: a poll cycle takes the command
  //      lock first, switching the poll takes FPollCS alone; the host
  //      callbacks run outside both). Inside: BioDataLock (AKCS, FHeldLock)
  //      and below, FKeyLock (FHeldLock).
  //   5a. A live preview's paint lock: its bitmap and target rectangle.
  //      Inside: BioDataLock, CanvasLock or the smoothing data's points lock,
  //      each alone.
  //   5b. A preview's decoding lock BCS: decoding a fragment into the
  //      smoothing data. Inside: the raster lock.
  //   5c. TRealTimeDecryptor::FKeyLock: the data key; a leaf, let go before
  //      BioDataLock is taken (a pen report is decrypted first, then recorded).
  //   5d. TVGV3Emulation's FKeyPairLock: one read or build of the key pair,
  //      its password form included (no other call waits for the user).
  //      Inside: the key-pair store's files, FLock briefly.
  //   5e. TVGV3Emulation's FLock: the emulation's keys, hashes, answers,
  //      encrypted frames and picture; taken with only CaptureLock held, never
  //      with BioDataLock (the read-outs copy the record first). Inside:
  //      ValueLock.
  //   5f. A Wintab tablet's message lock FHandling: one message handled on
  //      the window thread; DropMessages waits on it, so a stop returns with
  //      no packet handler running. Inside: the handler's locks (BioDataLock,
  //      ValueLock, CanvasLock, the tablet state), each alone.
  //   6. BioDataLock: globBioData, the frame filter, the read cursor, the
  //      export blocks. Inside: PSPLock (Is256Pad, registerCanvas), ValueLock.
  //   7. PSPLock: the settings parser's contents (WithPSP). Inside: the file
  //      log only.
  //   8. ValueLock: the composite values that name it; a leaf.
  // Beside the list: CanvasLock (the host's canvas; the update thread takes
  // the host's own lock inside) and BioDataLock are never held together: a
  // producer takes one, lets it go, then takes the other. The smoothing
  // data's points lock is taken with neither held and has only its raster
  // lock inside. SmoothDataLock and the bitmap tracer's TraceLock are leaves.
  // No library lock is held while a host callback runs.

  // --- The locks start-up makes and shut-down frees ---------------------------
  // CanvasLock: drawing on the host canvas, globCanvas, the change handler call.
  std::unique_ptr<std::mutex> CanvasLock;
  // BioDataLock: globBioData, FrameReadIndex, BioDataStringBuffer, the biodata exports.
  std::unique_ptr<std::mutex> BioDataLock;
  // DeviceLock: CaptureStarting, globDocViewer, document viewer and dialog-script exports.
  std::unique_ptr<std::mutex> DeviceLock;
  // Leaf lock for the composite values below that name it; no other lock is
  // taken while it is held.
  std::mutex ValueLock;
  // PSPLock: the contents of globPSP, which setPadSettings rewrites and the
  // serial receive thread's type answer updates (DeviceVersion) while the
  // options and the capture read it. Only the file log is taken inside it.
  std::mutex PSPLock;

  // --- Options and values ----------------------------------------------------
  std::atomic<int32_t> SignFinishedTimeout{2000};  // ms
  std::atomic<uint32_t> DriverOptions{PVPAD_OPT_IMAGE_INK_ONLY};
  std::atomic<int32_t> DriverOptions2{0};
  std::atomic<uint32_t> FastSearchTries{2};
  std::atomic<int32_t> LastPadError{0};
  std::atomic<bool> EmulateSecurity{false};
  std::atomic<bool> ForceEmulation{false};
  // The current document's final steps go to the host-side emulation (an
  // "emulate:" final hash); every final hash and every start set it anew.
  std::atomic<bool> EmulateDocument{false};
  std::atomic<int32_t> ClearDisplayPause{150};  // ms
  std::atomic<int32_t> SerialClosePause1{200};  // ms
  std::atomic<int32_t> SerialClosePause2{200};
  std::atomic<int32_t> SerialClosePause3{200};
  std::atomic<bool> SetSignModeOnStart{true};
  std::atomic<bool> TabletAngleOverride{false};
  std::atomic<int32_t> TabletAngle{0};  // degrees
  std::atomic<intptr_t> ConfigParentWindow{0};
  std::atomic<bool> ConfigDisableParent{false};
  std::atomic<uint32_t> SignatureColor{0};  // COLORREF, black
  std::atomic<bool> CaptureStarting{false};  // also guarded by DeviceLock
  std::atomic<bool> UseDefaultForeground{true};
  std::atomic<bool> CustomForeground{false};
  std::atomic<int32_t> HidFramesPerSecond{0};
  std::atomic<int32_t> HidFramesTotal{0};
  std::atomic<int32_t> HidFramesLost{0};
  std::atomic<uint8_t> OEMType{0};  // 255 after start-up: not detected
  std::atomic<bool> PIDFromSettings{false};
  std::atomic<bool> UseWintabDevices{false};
  std::atomic<bool> UseTabletPCDevices{false};
  std::atomic<bool> PadHasLCD{false};
  std::atomic<bool> UseConfigForm2{false};
  std::atomic<bool> ConfigAutoSearch{false};
  std::atomic<bool> InFastGetDeviceSettings{false};
  std::atomic<bool> InConfigurePad{false};
  std::atomic<uint8_t> WintabPortCode{0};
  std::atomic<bool> WintabClosed{false};  // True after start-up
  std::atomic<uint8_t> ComPort{0};
  std::atomic<int32_t> PIDChangeCount{0};
  std::atomic<bool> PIDReceived{false};
  std::atomic<bool> SerialInputEnabled{false};
  std::atomic<int32_t> FrameReadIndex{0};  // the read cursor; moved under BioDataLock with the record
  // The capture started last is of the encrypted kinds: framesAvailable,
  // getFrame, getBioDataArray and the unread count read the bitmap tracer's
  // frames (even while it has none), the rest the record.
  std::atomic<bool> TracedFramesRead{false};
  std::atomic<bool> NewInkStroke{false};
  std::atomic<bool> Ignore256Levels{false};
  std::atomic<bool> SignOnCurrentPage{false};
  TSignEnvironment globSE;

  // Host values of the numbered options that nothing else reads.
  std::array<std::atomic<intptr_t>, 3> WriteOnlyValues{};  // ids 7-9, never read back
  std::array<std::atomic<intptr_t>, 3> UserValues{};       // ids 10-12, read back
  std::atomic<int32_t> WriteOnlyMode{0};                   // id 47: 0, 1 or 2
  // The kinds option 22 added (a TDeviceKindSet mask): every start-up's kind
  // filter begins with them, so a restart keeps what the host allowed.
  std::atomic<uint32_t> KeptDeviceKinds{0};

  // Host callbacks.
  std::atomic<THostProc> BigButtonHandler{nullptr};
  std::atomic<THostProc> SmallButtonHandler{nullptr};
  std::atomic<THostProc> SignFinishedCallback{nullptr};
  // Display-button callbacks; their calling forms belong to the display code.
  std::atomic<intptr_t> LcdButtonCallback{0};
  std::atomic<intptr_t> LcdButtonUserData{0};
  std::atomic<intptr_t> LcdButtonCallback2{0};

  // Guarded by ValueLock.
  TPadId globPID{};
  TSignatureRectangle SignatureRectangle;
  std::array<int32_t, 4> SavedTabletRegion{};
  std::string DocumentText;        // 8-bit, driver string 4
  std::string SignInfoForeground;  // 8-bit, encoded image
  std::string DecryptionKeyData;   // 8-bit
  std::string EmulationKeyData;    // 8-bit, binary block 0; kept across FinalizeDLL
  std::string ConfigSettingsOut;   // at most 255 characters
  std::string ConfigSettingsIn;    // at most 255 characters
  std::string PadTypeStr;          // 8-bit
  std::optional<std::vector<uint8_t>> DocumentHash;    // none until set
  std::optional<std::vector<uint8_t>> SignPageStream;  // encoded sign page
  int32_t SignPageWidth = 0, SignPageHeight = 0;       // its size in pixels
  std::unique_ptr<TBitmap> SignInfoBackground;
  std::unique_ptr<TBitmap> SignImageBitmap;
  // Public-key hashes a host allows (driver string 5); kept across restarts,
  // since an emptied list would admit every pad.
  std::vector<std::string> AllowedKeyHashes;

  // Guarded by BioDataLock: zero-terminated result of GetBioDataString.
  std::optional<std::string> BioDataStringBuffer;
  // Guarded by CanvasLock.
  std::shared_ptr<PVCanvas> globCanvas;
  // Guarded by BioDataLock: the output rectangle of the registered canvas,
  // which each start applies again (clearing the record zeroes it).
  std::optional<TRect> CanvasOutputRect;
  // Guarded by CanvasLock: wakes the canvas-update thread after a drawing on
  // the host canvas. Start-up installs it with the thread's owner and shut-down
  // clears it before that owner goes; none: nothing to wake.
  std::function<void()> CanvasChanged;
  // The configured colour pad's free transfer RAM, for the display's sign
  // page; start-up installs the driver's query. None: not known (0).
  std::function<uint32_t()> DeviceFreeSpace;

  // Made by the first serial capture start, reset by each start and close;
  // kept until shut-down, so a waiter never waits on a freed event.
  std::unique_ptr<platform::Event> PIDReceivedEvent;
  std::unique_ptr<platform::Event> IDReceivedEvent;

  // The running capture, from a successful device start to its stop. Starts
  // and stops (also shut-down's) hold CaptureLock; readers take the atomics.
  std::mutex CaptureLock;
  std::atomic<bool> CaptureRunning{false};
  std::atomic<uint8_t> CaptureKind{0};

  // --- Objects made by start-up, freed by shut-down -------------------------
  std::unique_ptr<TPvPadCom> globPadCom;  // after start-up never empty (maybe unloaded)
  std::unique_ptr<TVgUiDriver> globUiDriver;
  std::unique_ptr<TBioDataExportManager> globBioDataExport;
  std::unique_ptr<TSignFinishedHandler> globSignFinishedHandler;
  // Made before the families' objects, freed after the serial port.
  std::unique_ptr<TCaptureShared> globCapture;
  std::unique_ptr<TLCDHLData> globLCDHLData;
  std::unique_ptr<TLCDBase> globLCD;      // never empty while started
  std::unique_ptr<TLCDHLBase> globLCDHL;  // never empty while started
  // DisplayLock: globLCD, globLCDHL and every call into them (exports, capture
  // start and end, the serial echo, the pad-ID worker's font, the install).
  // A HID display writes to its pad under it: DisplayLock, then the pad
  // object's command lock (the order above); ValueLock inside too.
  std::mutex DisplayLock;
  std::unique_ptr<TBioData> globBioData;  // guarded by BioDataLock
  std::unique_ptr<TParamStrParser> globPSP;  // contents under PSPLock (WithPSP)
  std::unique_ptr<TBrandingInfoDriver> globBranding;
  std::unique_ptr<TDeviceKindFilter> globDeviceKindFilter;
  // Shared: a call that waits for the user (the key pair's password form)
  // keeps it while shut-down lets it go; the pointer under ValueLock.
  std::shared_ptr<TVGV3Emulation> globEmulation;
  std::unique_ptr<TDeviceResourcesHolder> globDeviceResources;
  std::unique_ptr<TThreadSafeBoolean> globDataReady;
  std::unique_ptr<TDeviceRuntimeParamsHolder> globDeviceRuntimeParams;
  std::unique_ptr<TPadSerialFilter> globPadSerialFilter;
  std::unique_ptr<TBitmapTracer> globBitmapTracer;
  // The device families (driver/DeviceFamilies.h), made with the globals and
  // freed with them, after shut-down has stopped the capture. A test may put
  // its own in before anything runs.
  std::unique_ptr<TDeviceFamilies> globFamilies;

  // The smoothed signature of the current capture (record/SmoothData.h), none
  // until a pad's preview makes one. Replaced and read only through these two,
  // under SmoothDataLock; a reader keeps its reference, so a replacement never
  // frees the one in use.
  std::shared_ptr<TSmoothData> SignatureSmoothData() const;
  void ReplaceSignatureSmoothData(std::shared_ptr<TSmoothData> data);

  // --- Made elsewhere, kept here ---------------------------------------------
  std::shared_ptr<TFrameFilterBase> globFrameFilter;  // running capture's; BioDataLock
  // The document viewer's use of the factory's colour pad (driver/DocViewer.h);
  // guarded by DeviceLock.
  std::unique_ptr<TDocViewerUse> globDocViewer;

 private:
  mutable std::mutex SmoothDataLock;  // a leaf lock
  std::shared_ptr<TSmoothData> globSignatureSmoothData;
};

// The driver's globals; the library root must exist (it does from load to unload).
// Defined with the root (driver/LibraryRoot.cpp).
DriverGlobals& Globals();
// The driver's globals, or null when no library root is installed.
DriverGlobals* InstalledGlobals();

// A lock the start-up makes; a call that finds it missing fails cleanly (the
// exception barrier turns the throw into the call's failure).
inline std::mutex& RequiredLock(const std::unique_ptr<std::mutex>& lock, const char* name) {
  if (!lock) throw std::logic_error(std::string(name) + " does not exist: the library is not started");
  return *lock;
}

// The identity reset on globPID (under ValueLock) and PIDChangeCount.
void ResetPID(DriverGlobals& g);

// Runs f(parser) on globPSP under PSPLock and returns what f returns; the
// caller has checked that globPSP exists.
template <class F>
auto WithPSP(DriverGlobals& g, F&& f) {
  std::scoped_lock hold(g.PSPLock);
  return f(*g.globPSP);
}

}  // namespace pvpad
