#pragma once
// The live preview of a HID pad: a thread of lower priority that keeps the
// smoothed signature up to date on the host's registered canvas. Producers
// (the pad's data handler) feed the smoothing data and raise needToRedraw;
// the thread polls every 1 ms, paints what is new at once and, after 20 idle
// rounds, relaxes the points (the pass count) and paints everything again.
// A round is idle when neither new ink nor pen movement came: an encrypted
// pad sends a stroke's ink only when its raster cycle passes it, so between
// those fragments the pen is still writing. New data also cuts a running
// relaxation short (the complete redraw then waits for the next idle spell),
// so the ink that follows is painted at once.
//
// A preview holds the signature's smoothing data (shared with the read-outs)
// and paints its own smooth bitmap, sized to the raster centred in the host's
// output rectangle.
//
// Locks, in order: FPaintCS (the bitmap, the target rectangle), then the
// smoothing data's points lock (raster lock inside it), or BioDataLock, or
// CanvasLock with the host's own lock inside. BCS (decoding) is taken before
// the raster lock. The owner stops a preview (FStop, terminate) and joins it
// before freeing it; Stop does both.
#include <PVPad.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/ThreadSafe.h"
#include "model/DeviceTypes.h"
#include "platform/Event.h"
#include "record/HidReport03.h"

namespace pvpad {

struct DriverGlobals;
class TSmoothData;
class TSmoothBitmap;

// The raster of width x height centred in `output`, its aspect ratio kept
// (all zero for an empty raster).
TRect CalcOutputRect(const TRect& output, int width, int height);

// The preview classes, so an owner can tell whether the one it has is the
// one its model wants.
enum TPreviewClass : uint8_t { pcVGEncrypted, pcVGV2, pcVGRoamix, pcVGTinzel, pcVGVintor, pcVGVitalix, pcVGV1 };

class TSignaturePreviewVG {
 public:
  static constexpr int kIdleRoundsBeforeComplete = 20;
  static constexpr uint32_t kRoundMs = 1;
  static constexpr int kDefaultPasses = 1000;

  virtual ~TSignaturePreviewVG();
  TSignaturePreviewVG(const TSignaturePreviewVG&) = delete;
  TSignaturePreviewVG& operator=(const TSignaturePreviewVG&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  virtual TPreviewClass PreviewClass() const = 0;
  std::shared_ptr<TSmoothData> SmoothData() const {
    std::scoped_lock hold(FDataCS);
    return FSmoothData;
  }
  TThreadSafeBoolean& StopFlag() { return FStop; }

  // Starts the thread; the makers below call it once the object is complete.
  void StartThread();
  // Raises the stop flag and ends the loop without waiting.
  void Terminate();
  // Terminate, then wait for the thread. Call outside the owner's locks.
  void Stop();

  // Something new to paint (any thread).
  void SetNeedToRedraw() {
    needToRedraw = true;
    FInterrupt.SetValue(true);
    FWake.Set();
  }
  // The pen moves: no idle round yet, even without new ink (any thread).
  void MarkActive() {
    FActive = true;
    FInterrupt.SetValue(true);
  }
  bool NeedToRedraw() const { return needToRedraw; }

  // A new signature on the same raster: smoothing data and bitmap cleared.
  virtual void Reinitialize();

  // One round of the loop, its sleep left to the caller, which says how many
  // 1 ms rounds it slept without news: true when the preview waits for a
  // complete redraw, false when it is clean (the thread then waits for the
  // next redraw).
  bool Round(int idleRounds = 1);

  // The painted bitmap's place on the host canvas (empty until the first paint).
  TRect TargetRect() const;

 protected:
  TSignaturePreviewVG(DriverGlobals& g, int width, int height);

  virtual void UpdateMainCanvas(bool completely) = 0;
  // Relaxation passes of a complete redraw.
  virtual int PassCount() const { return kDefaultPasses; }
  // Steps of every form: the target bitmap (made, or made anew when the
  // host's output rectangle changed, its initial picture read from the
  // canvas), relaxation, painting and the copy onto the canvas. A complete
  // redraw that new data cut short paints nothing and marks itself undone.
  void Redraw(bool completely);
  // Set by a complete redraw that did not finish; the loop tries again later.
  bool FRedrawInterrupted = false;
  // The host's output rectangle, read under BioDataLock.
  TRect RecordOutputRect() const;
  bool CanvasRegistered() const;

  DriverGlobals& G;
  const int FWidth, FHeight;
  TThreadSafeBoolean FStop;

 private:
  void Execute();
  void CalcTarget(const TRect& output);
  void CopyToCanvas();

  mutable std::mutex FDataCS;  // leaf: the pointer below, which Reinitialize may replace
  std::shared_ptr<TSmoothData> FSmoothData;
  mutable std::mutex FPaintCS;
  bool FScaleFactorCalculated = false;  // FPaintCS
  double FScaleFactor = 0;              // FPaintCS
  TRect outRec;                         // FPaintCS
  TRect FSourceRect;                    // FPaintCS: the output rectangle outRec came from
  std::unique_ptr<TSmoothBitmap> FBitmap;  // FPaintCS

  std::atomic<bool> needToRedraw{false};
  std::atomic<bool> FActive{false};
  TThreadSafeBoolean FInterrupt;  // new data or the end: a relaxation stops
  std::atomic<bool> FTerminated{false};
  platform::Event FWake{false, false};  // auto reset: a redraw or the end
  bool FDirty = false;  // the preview thread's own
  int FIdleRounds = 0;
  std::thread FThread;
};

// Fed with the pen reports 03 of an encrypted pad: their raster fragments
// are decoded into the smoothing data, their cycle starts counted for the
// data-ready flag.
class TSignaturePreviewVGEncrypted : public TSignaturePreviewVG {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGEncrypted() override { Stop(); }
  // Makes and starts a preview of a class (the owner's model chooses it).
  static std::unique_ptr<TSignaturePreviewVGEncrypted> MakeOfClass(TPreviewClass kind, DriverGlobals& g, int width,
                                                                   int height);
  // Made and started.
  static std::unique_ptr<TSignaturePreviewVGEncrypted> Make(DriverGlobals& g, int width, int height);

  // A report 03 as received (pad library's thread).
  void AddFrame(const THIDReport03& Data);
  // A report with pen data arrived: the raster is not complete until two new
  // cycles have begun.
  void PenDataArrived();
  int32_t PreviewUpdateCyclesCounter() const { return FPreviewUpdateCyclesCounter.Value(); }
  void Reinitialize() override;
  TPreviewClass PreviewClass() const override { return pcVGEncrypted; }

 protected:
  TSignaturePreviewVGEncrypted(DriverGlobals& g, int width, int height);
  void UpdateMainCanvas(bool completely) override;
  template <class T, class... A>
  static std::unique_ptr<T> Started(A&&... args) {
    std::unique_ptr<T> made(new T(std::forward<A>(args)...));
    made->StartThread();
    return made;
  }

 private:
  std::mutex BCS;  // decoding into the smoothing data
  TThreadSafeInteger FPreviewUpdateCyclesCounter{2};
};

// The third generation's fixed raster.
class TSignaturePreviewVGV2 final : public TSignaturePreviewVGEncrypted {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGV2() override { Stop(); }
  TPreviewClass PreviewClass() const override { return pcVGV2; }
  static constexpr int kWidth = 690, kHeight = 184;
  static std::unique_ptr<TSignaturePreviewVGV2> Make(DriverGlobals& g);

 private:
  friend class TSignaturePreviewVGEncrypted;
  explicit TSignaturePreviewVGV2(DriverGlobals& g) : TSignaturePreviewVGEncrypted(g, kWidth, kHeight) {}
};

class TSignaturePreviewVGRoamix final : public TSignaturePreviewVGEncrypted {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGRoamix() override { Stop(); }
  TPreviewClass PreviewClass() const override { return pcVGRoamix; }
  // Firmware from this revision on sends odd-width rasters right.
  static constexpr uint32_t kOddWidthFixedRevision = 1311;
  static std::unique_ptr<TSignaturePreviewVGRoamix> Make(DriverGlobals& g, int width, int height);
  // The fix without a known firmware.
  void ApplyOddFix();
  // The fix below revision 1311; null: as without a version.
  void ApplyOddFix(const THidInputVGEncryptedFirmwareVersion* FwVersion);

 private:
  friend class TSignaturePreviewVGEncrypted;
  TSignaturePreviewVGRoamix(DriverGlobals& g, int width, int height) : TSignaturePreviewVGEncrypted(g, width, height) {}
};

class TSignaturePreviewVGTinzel final : public TSignaturePreviewVGEncrypted {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGTinzel() override { Stop(); }
  TPreviewClass PreviewClass() const override { return pcVGTinzel; }
  static std::unique_ptr<TSignaturePreviewVGTinzel> Make(DriverGlobals& g, int width, int height);

 private:
  friend class TSignaturePreviewVGEncrypted;
  TSignaturePreviewVGTinzel(DriverGlobals& g, int width, int height) : TSignaturePreviewVGEncrypted(g, width, height) {}
};

class TSignaturePreviewVGVintor final : public TSignaturePreviewVGEncrypted {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGVintor() override { Stop(); }
  TPreviewClass PreviewClass() const override { return pcVGVintor; }
  static std::unique_ptr<TSignaturePreviewVGVintor> Make(DriverGlobals& g, int width, int height);

 private:
  friend class TSignaturePreviewVGEncrypted;
  TSignaturePreviewVGVintor(DriverGlobals& g, int width, int height) : TSignaturePreviewVGEncrypted(g, width, height) {}
};

class TSignaturePreviewVGVitalix final : public TSignaturePreviewVGEncrypted {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGVitalix() override { Stop(); }
  TPreviewClass PreviewClass() const override { return pcVGVitalix; }
  static std::unique_ptr<TSignaturePreviewVGVitalix> Make(DriverGlobals& g, int width, int height);

 private:
  friend class TSignaturePreviewVGEncrypted;
  TSignaturePreviewVGVitalix(DriverGlobals& g, int width, int height) : TSignaturePreviewVGEncrypted(g, width, height) {}
};

// The first generation's line drawing: pen positions in output-rectangle
// coordinates (the record's transformed frames) become pixels of a 690 x 184
// raster. MoveTo and DrawLine run on the data thread.
class TSignaturePreviewVGV1 final : public TSignaturePreviewVG {
 public:
  // The thread calls this class's overrides: it ends before this part goes.
  ~TSignaturePreviewVGV1() override { Stop(); }
  TPreviewClass PreviewClass() const override { return pcVGV1; }
  static constexpr int kWidth = 690, kHeight = 184;
  static constexpr int kPasses = 50;
  static std::unique_ptr<TSignaturePreviewVGV1> Make(DriverGlobals& g);

  void MoveTo(double x, double y);
  // Interpolated points from the remembered one; z is not used.
  void DrawLine(double x, double y, int32_t z);
  void AddInputPoint(double x, double y);

 protected:
  void UpdateMainCanvas(bool completely) override;
  int PassCount() const override { return kPasses; }

 private:
  explicit TSignaturePreviewVGV1(DriverGlobals& g);
  // The record's output rectangle and offsets, once per call (BioDataLock).
  struct TInputTransform {
    bool Known = false;
    double Factor = 0, OffsetX = 0, OffsetY = 0;
  };
  TInputTransform InputTransform();
  void AddPoint(const TInputTransform& t, double x, double y);

  bool FInputScaleFactorCalculated = false;  // data thread
  float FInputScaleFactor = 0;
  double previousX = 0, previousY = 0;
};

}  // namespace pvpad
