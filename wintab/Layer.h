#pragma once
// The layer's state: the tablet it serves (virtual or evdev), the open
// contexts by handle, their queues and the counters. One per loaded library.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Source.h"
#include "VirtualPlayer.h"
#include "VirtualTablet.h"

namespace pvwintab {

struct TLayerCounters {
  std::atomic<uint32_t> Opens{0};
  std::atomic<uint32_t> Packets{0};
  std::atomic<uint32_t> Overflows{0};
  std::atomic<uint32_t> Posts{0};
};

// What the contexts of one moment are served by.
struct TTabletView {
  bool Present = false;
  TTabletInfo Info;
  bool Virtual = false;
  TVirtualTabletConfig Config;
  std::shared_ptr<const pvpad::virt::StrokeScript> Script;
  std::string EvdevPath;
};

class TContext final : public ISampleTarget, public std::enable_shared_from_this<TContext> {
 public:
  static constexpr std::size_t kMaxPacketBytes = 80;

  TContext(WT_HCTX handle, const WT_LOGCONTEXTA& context, const WTSINK* sink, TTabletView tablet,
           TLayerCounters& counters);

  bool Deliver(const TRawSample& sample, bool waitForRoom) override;
  void Proximity(bool entering) override;

  void Post(uint32_t offset, WT_WPARAM wParam, WT_LPARAM lParam);
  bool Enable(bool on, TPlayCounters& plays);
  // Posts the close message; nothing of this context is posted after it.
  void Close(TPlayCounters& plays);
  bool Packet(uint32_t serial, void* out);
  int32_t PacketsGet(int32_t max, void* out);
  int32_t QueueSize();
  bool SetQueueSize(int32_t packets);
  bool Idle();
  // Starts the play again with the current script (virtual tablet only).
  void Replay(std::shared_ptr<const pvpad::virt::StrokeScript> script, TPlayCounters& plays);

  const WT_HCTX Handle;
  const WT_LOGCONTEXTA Context;
  const std::size_t PacketBytes;

 private:
  struct TQueued {
    uint32_t Serial;
    std::array<uint8_t, kMaxPacketBytes> Bytes;
  };
  void StopSource();

  TTabletView Tablet;
  TLayerCounters& Counters;
  bool HasSink = false;
  WTSINK Sink{};

  std::mutex M;  // the queue; taken last, held for no call out
  std::condition_variable Room;
  std::deque<TQueued> Queue;
  std::size_t Capacity = WT_DEFAULT_QUEUE_SIZE;
  uint32_t NextSerial = 1;
  bool Stopping = false;
  bool CursorAnnounced = false;

  std::recursive_mutex Gate;  // held while posting; Closed under it
  bool Closed = false;

  std::mutex EnableLock;  // enables and the close of this context, one at a time
  bool Enabled = false;
  std::shared_ptr<TPacketSource> Source;
};

class TLayer {
 public:
  TLayer();
  ~TLayer();
  TLayer(const TLayer&) = delete;
  TLayer& operator=(const TLayer&) = delete;

  WT_UINT Info(WT_UINT category, WT_UINT index, void* out);
  WT_HCTX Open(const WTSINK* sink, const WT_LOGCONTEXTA* context, bool enable);
  std::shared_ptr<TContext> Find(WT_HCTX handle);
  bool Close(WT_HCTX handle);
  bool Enable(WT_HCTX handle, bool on);

  bool VirtualLoad(const char* path);
  bool VirtualPlay(const char* scriptText);
  bool VirtualSet(const char* key, const char* value);
  bool VirtualWait(uint32_t timeoutMs);
  void Counters(PvWintabCounters& out);
  std::string LastError();
  void Fail(const std::string& text);

 private:
  TTabletView View(bool probe);
  void LoadVirtual(const std::string& path);
  void ResolveScript();

  std::mutex M;
  std::map<WT_HCTX, std::shared_ptr<TContext>> Contexts;
  WT_HCTX NextHandle = 0x1000;
  bool VirtualActive = false;
  bool VirtualBroken = false;  // the tablet file failed to load: no tablet
  TVirtualTabletConfig Config;
  std::string ConfigFolder;
  std::shared_ptr<const pvpad::virt::StrokeScript> FileScript, PlayScript;
  std::optional<TTabletView> Evdev;
  std::string Error;

  TLayerCounters Count;
  TPlayCounters Plays;
};

TLayer& Layer();

}  // namespace pvwintab
