/*
 * Keeps the layer's single TLayer, which picks a tablet and owns the open contexts. The tablet is
 * either a virtual one set up from a file or by control calls, or the first evdev pen, cached
 * until a probe. Each TContext owns a bounded queue of encoded packets: its source, either virtual
 * play or evdev, fills it through Deliver, while Packet and PacketsGet drain it. Messages go
 * through the context's sink. TLayer::M guards the map, the config and the error. Inside a
 * context, M guards the queue, Gate guards the closed flag and posts, and EnableLock orders
 * Enable, Replay and Close.
 */
#include "Layer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "EvdevTablet.h"

namespace pvwintab {

namespace {

// Every packet reports cursor 1.
constexpr uint32_t kPenCursor = 1;
constexpr std::size_t kMaxTabletFileBytes = 1 << 20;

// Both 16-bit halves carry the flag: entering gives 0x00010001, leaving gives 0.
WT_LPARAM ProximityParam(bool entering) {
  const uint32_t word = entering ? 1u : 0u;
  return static_cast<WT_LPARAM>(word | (word << 16));
}

std::string ReadTabletFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TWintabError("virtual tablet: cannot read " + path);
  std::string text;
  char buffer[4096];
  // The final partial read sets failbit but leaves gcount above 0, so it is still appended. The
  // size is checked after each 4 KiB chunk, so a file just over 1 MiB fails.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxTabletFileBytes) throw TWintabError("virtual tablet: file larger than 1 MiB: " + path);
  }
  return text;
}

// "/a/b.cfg" gives "/a", "/b.cfg" gives "/", and "b.cfg" gives ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Returns the size including the terminator even when out is null, so a caller can ask for the
// size first; CopyRecord below works the same way.
std::size_t CopyText(const std::string& text, void* out) {
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return text.size() + 1;
}

template <class T>
std::size_t CopyRecord(const T& record, void* out) {
  if (out) std::memcpy(out, &record, sizeof record);
  return sizeof record;
}

}  // namespace

// --- contexts

TContext::TContext(WT_HCTX handle, const WT_LOGCONTEXTA& context, const WTSINK* sink, TTabletView tablet,
                   TLayerCounters& counters)
    : Handle(handle), Context(context), PacketBytes(PacketSize(context.lcPktData)), Tablet(std::move(tablet)),
      Counters(counters) {
  if (sink) {
    HasSink = true;
    // The sink is copied, so the caller's WTSINK need not outlive the call.
    Sink = *sink;
  }
}

void TContext::Post(uint32_t offset, WT_WPARAM wParam, WT_LPARAM lParam) {
  std::scoped_lock gate(Gate);
  // Posting under Gate means no message can follow the CTXCLOSE that Close posts under the same
  // lock.
  if (Closed || !HasSink) return;
  ++Counters.Posts;
  Sink.post(Sink.user, Context.lcMsgBase + offset, wParam, lParam);
}

bool TContext::Deliver(const TRawSample& s, bool waitForRoom) {
  uint32_t serial = 0;
  bool announce = false;
  {
    std::unique_lock lock(M);
    if (Stopping) return false;
    // With a full queue, a source that does not wait loses the packet and counts an overflow but
    // gets true, so it keeps reading. A waiting source blocks until a reader frees room or the
    // context stops.
    if (Queue.size() >= Capacity) {
      if (!waitForRoom) {
        ++Counters.Overflows;
        return true;
      }
      Room.wait(lock, [&] { return Stopping || Queue.size() < Capacity; });
      if (Stopping) return false;
    }
    TPacketFields f;
    f.Context = Handle;
    f.TimeMs = s.TimeMs;
    f.Changed = Context.lcPktData;
    // Serials rise by one for each queued packet; dropped packets take none.
    f.Serial = serial = NextSerial++;
    f.Cursor = kPenCursor;
    f.Buttons = s.Buttons;
    f.X = MapAxis(s.X, Context.lcInOrgX, Context.lcInExtX, Context.lcOutOrgX, Context.lcOutExtX);
    // Y passes through NativeY with the tablet's Y axis before the same extent mapping X uses.
    f.Y = MapAxis(NativeY(s.Y, Tablet.Info.Y), Context.lcInOrgY, Context.lcInExtY, Context.lcOutOrgY,
                  Context.lcOutExtY);
    f.Pressure = s.Pressure;
    TQueued q{serial, {}};
    EncodePacket(Context.lcPktData, f, q.Bytes.data());
    Queue.push_back(q);
    ++Counters.Packets;
    // The cursor is announced with the first queued packet after each proximity entry, since
    // Proximity(true) clears the flag.
    announce = !CursorAnnounced;
    CursorAnnounced = true;
  }
  // Messages are posted after M is released, so the sink is never called while the queue is
  // locked.
  if (announce && (Context.lcOptions & WT_CXO_CSRMESSAGES)) Post(WT_CSRCHANGE_OFFSET, serial, Handle);
  if (Context.lcOptions & WT_CXO_MESSAGES) Post(WT_PACKET_OFFSET, serial, Handle);
  return true;
}

void TContext::Proximity(bool entering) {
  if (entering) {
    std::scoped_lock lock(M);
    CursorAnnounced = false;
  }
  Post(WT_PROXIMITY_OFFSET, static_cast<WT_WPARAM>(Handle), ProximityParam(entering));
}

// Setting Stopping and waking Room makes a Deliver blocked on a full queue return false, so the
// source's Stop is not left waiting on it.
void TContext::StopSource() {
  {
    std::scoped_lock lock(M);
    Stopping = true;
  }
  Room.notify_all();
  if (Source) {
    Source->Stop();
    Source.reset();
  }
}

// Enabling twice or disabling twice succeeds without effect. Enabling clears Stopping before the
// new source starts. An evdev source grabs the node only when the context lacks WT_CXO_SYSTEM.
bool TContext::Enable(bool on, TPlayCounters& plays) {
  std::scoped_lock lock(EnableLock);
  if (on == Enabled) return true;
  if (!on) {
    StopSource();
    Enabled = false;
    return true;
  }
  {
    std::scoped_lock q(M);
    Stopping = false;
  }
  if (Tablet.Virtual)
    Source = StartVirtualPlay(Tablet.Script, Tablet.Config, plays, shared_from_this());
  else
    Source = StartEvdevSource(Tablet.EvdevPath, Tablet.Info, (Context.lcOptions & WT_CXO_SYSTEM) == 0,
                              shared_from_this());
  Enabled = true;
  return true;
}

// A disabled context only stores the script for its next enable; an enabled one stops its current
// play and starts the new script.
void TContext::Replay(std::shared_ptr<const pvpad::virt::StrokeScript> script, TPlayCounters& plays) {
  std::scoped_lock lock(EnableLock);
  if (!Tablet.Virtual) return;
  if (!Enabled) {
    Tablet.Script = std::move(script);
    return;
  }
  StopSource();
  Tablet.Script = std::move(script);
  {
    std::scoped_lock q(M);
    Stopping = false;
  }
  Source = StartVirtualPlay(Tablet.Script, Tablet.Config, plays, shared_from_this());
}

// CTXCLOSE is posted and Closed is set under Gate, which stops all later posts; a second Close
// returns at once.
void TContext::Close(TPlayCounters&) {
  std::scoped_lock lock(EnableLock);
  {
    std::scoped_lock gate(Gate);
    if (Closed) return;
    if (HasSink) {
      ++Counters.Posts;
      Sink.post(Sink.user, Context.lcMsgBase + WT_CTXCLOSE_OFFSET, static_cast<WT_WPARAM>(Handle), 0);
    }
    Closed = true;
  }
  StopSource();
  Enabled = false;
}

// Copies the packet with that serial and discards it together with every older one: with serials
// 5, 6 and 7 queued, Packet(6) leaves only 7. An unknown serial fails and leaves the queue
// untouched.
bool TContext::Packet(uint32_t serial, void* out) {
  std::unique_lock lock(M);
  std::size_t i = 0;
  while (i < Queue.size() && Queue[i].Serial != serial) ++i;
  if (i == Queue.size()) return false;
  if (out) std::memcpy(out, Queue[i].Bytes.data(), PacketBytes);
  Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  lock.unlock();
  Room.notify_all();
  return true;
}

int32_t TContext::PacketsGet(int32_t max, void* out) {
  std::unique_lock lock(M);
  // Takes the oldest packets first. A max of 0 or less takes none, while a null out still removes
  // the n packets.
  const std::size_t n = max <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(max), Queue.size());
  auto* bytes = static_cast<uint8_t*>(out);
  for (std::size_t i = 0; i < n; ++i)
    if (bytes) std::memcpy(bytes + i * PacketBytes, Queue[i].Bytes.data(), PacketBytes);
  Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(n));
  lock.unlock();
  Room.notify_all();
  return static_cast<int32_t>(n);
}

int32_t TContext::QueueSize() {
  std::scoped_lock lock(M);
  return static_cast<int32_t>(Capacity);
}

bool TContext::SetQueueSize(int32_t packets) {
  // Sizes must be in 1..WT_MAX_QUEUE_SIZE; waiters are woken because the cleared queue now has
  // room.
  if (packets < 1 || packets > WT_MAX_QUEUE_SIZE) return false;
  {
    std::scoped_lock lock(M);
    Capacity = static_cast<std::size_t>(packets);
    Queue.clear();  // a new queue starts empty
  }
  Room.notify_all();
  return true;
}

bool TContext::Idle() {
  // A disabled context counts as idle; an enabled one is idle only when its queue is empty.
  std::scoped_lock lock(EnableLock, M);
  return !Enabled || Queue.empty();
}

// --- the layer

TLayer::TLayer() {
  // The source threads' list is made before the layer so that it outlives it.
  JoinOrphanThreads();
  // A failed load keeps the error and marks the virtual tablet active but broken, so View reports
  // no tablet rather than falling back to evdev.
  if (const char* path = std::getenv("PVWINTAB_VIRTUAL"); path && *path) {
    try {
      LoadVirtual(path);
    } catch (const std::exception& e) {
      Error = e.what();
      VirtualActive = true;
      VirtualBroken = true;
    }
  }
}

// The contexts are taken out under M and closed outside it, then every source thread is joined.
TLayer::~TLayer() {
  std::map<WT_HCTX, std::shared_ptr<TContext>> open;
  {
    std::scoped_lock lock(M);
    open.swap(Contexts);
  }
  for (auto& [handle, context] : open) context->Close(Plays);
  JoinAllSourceThreads();
}

// A function-local static, so the layer is built on first use.
TLayer& Layer() {
  static TLayer layer;
  return layer;
}

void TLayer::Fail(const std::string& text) {
  std::scoped_lock lock(M);
  Error = text;
}

std::string TLayer::LastError() {
  std::scoped_lock lock(M);
  return Error;
}

// Parsing comes first, so a malformed file changes nothing. Config is set before ResolveScript,
// which reads Config.Script.
void TLayer::LoadVirtual(const std::string& path) {
  const std::string text = ReadTabletFile(path);
  TVirtualTabletConfig config = ParseVirtualTablet(text, FolderOf(path));
  Config = config;
  ConfigFolder = FolderOf(path);
  ResolveScript();
  VirtualActive = true;
  VirtualBroken = false;
}

void TLayer::ResolveScript() {
  std::string lower = Config.Script;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // An empty script or "sample" in any letter case selects the built-in sample signature.
  if (Config.Script.empty() || lower == "sample") {
    FileScript = std::make_shared<pvpad::virt::StrokeScript>(pvpad::virt::SampleSignature());
    return;
  }
  auto result = pvpad::virt::LoadStrokeScriptFile(Config.Script);
  if (!result.Ok()) throw TWintabError("virtual tablet script " + Config.Script + ": " + result.Error->Text());
  FileScript = std::make_shared<pvpad::virt::StrokeScript>(std::move(result.Script));
}

TTabletView TLayer::View(bool probe) {
  std::unique_lock lock(M);
  TTabletView v;
  if (VirtualActive) {
    // A broken or absent virtual tablet gives a default view, read by callers as no tablet.
    if (VirtualBroken || !Config.Present) return v;
    v.Present = true;
    v.Virtual = true;
    v.Config = Config;
    v.Info = VirtualTabletInfo(Config);
    // A script given through VirtualPlay takes precedence over the one from the config.
    v.Script = PlayScript ? PlayScript : FileScript;
    return v;
  }
  // The evdev result is cached; only a probe scans again, and M is released during the scan.
  if (Evdev && !probe) return *Evdev;
  lock.unlock();
  TTabletView found;
  if (auto pen = FindEvdevPen()) {
    found.Present = true;
    found.Info = pen->Info;
    found.EvdevPath = pen->Path;
  }
  lock.lock();
  Evdev = found;
  return found;
}

WT_UINT TLayer::Info(WT_UINT category, WT_UINT index, void* out) {
  // Only the WT_WTI_ALL query probes; the other categories use the cached view.
  const TTabletView v = View(category == WT_WTI_ALL);
  if (!v.Present) return 0;
  const TTabletInfo& info = v.Info;
  std::size_t n = 0;
  switch (category) {
    case WT_WTI_ALL:
      // Answers the size of the largest record this layer can return and writes nothing.
      if (index != 0) return 0;
      // The size of the largest answer; nothing is written.
      return static_cast<WT_UINT>(
          std::max({sizeof(WT_LOGCONTEXTA), info.InterfaceId.size() + 1, info.DeviceName.size() + 1}));
    case WT_WTI_INTERFACE:
      if (index == WT_IFC_WINTABID) n = CopyText(info.InterfaceId, out);
      break;
    case WT_WTI_STATUS:
      if (index == WT_STA_PKTRATE) n = CopyRecord(WT_UINT{info.PacketRate}, out);
      break;
    case WT_WTI_DEFCONTEXT:
      if (index == 0) n = CopyRecord(DefaultContext(info), out);
      break;
    case WT_WTI_DEVICES:
      if (index == WT_DVC_NAME) n = CopyText(info.DeviceName, out);
      if (index == WT_DVC_X) n = CopyRecord(info.X, out);
      if (index == WT_DVC_Y) n = CopyRecord(info.Y, out);
      if (index == WT_DVC_NPRESSURE && info.HasPressure) n = CopyRecord(info.Pressure, out);
      break;
    default:
      break;
  }
  // The bytes written or needed; an unknown category or index gives 0.
  return static_cast<WT_UINT>(n);
}

WT_HCTX TLayer::Open(const WTSINK* sink, const WT_LOGCONTEXTA* context, bool enable) {
  if (!context) return 0;
  // A sink needs a full-size record and a post function. Packet fields must lie within WT_PK_ALL,
  // the packet mode must be 0, and both input extents must be positive.
  if (sink && (sink->size < sizeof(WTSINK) || !sink->post)) return 0;
  if ((context->lcPktData & ~WT_WTPKT{WT_PK_ALL}) || context->lcPktMode != 0) return 0;
  if (context->lcInExtX <= 0 || context->lcInExtY <= 0) return 0;
  JoinOrphanThreads();
  TTabletView v = View(true);
  if (!v.Present) return 0;
  std::shared_ptr<TContext> c;
  {
    std::scoped_lock lock(M);
    // Handles come from a running counter and are not reused within the layer.
    const WT_HCTX handle = NextHandle++;
    c = std::make_shared<TContext>(handle, *context, sink, std::move(v), Count);
    Contexts.emplace(handle, c);
  }
  ++Count.Opens;
  // CTXOPEN is posted before any enable, so it comes before the context's first packet.
  c->Post(WT_CTXOPEN_OFFSET, static_cast<WT_WPARAM>(c->Handle), 0);
  if (enable) c->Enable(true, Plays);
  return c->Handle;
}

std::shared_ptr<TContext> TLayer::Find(WT_HCTX handle) {
  std::scoped_lock lock(M);
  const auto it = Contexts.find(handle);
  return it == Contexts.end() ? nullptr : it->second;
}

bool TLayer::Close(WT_HCTX handle) {
  std::shared_ptr<TContext> c;
  {
    std::scoped_lock lock(M);
    const auto it = Contexts.find(handle);
    if (it == Contexts.end()) return false;
    c = it->second;
    // Removed from the map first, so Find no longer returns the context while it closes.
    Contexts.erase(it);
  }
  c->Close(Plays);
  return true;
}

bool TLayer::Enable(WT_HCTX handle, bool on) {
  auto c = Find(handle);
  return c && c->Enable(on, Plays);
}

bool TLayer::VirtualLoad(const char* path) {
  std::scoped_lock lock(M);
  // An empty path turns the virtual tablet off and drops the evdev cache, so the next View scans
  // again.
  if (!path || !*path) {
    VirtualActive = false;
    VirtualBroken = false;
    PlayScript.reset();
    Evdev.reset();
    return true;
  }
  try {
    LoadVirtual(path);
    PlayScript.reset();
    return true;
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
}

bool TLayer::VirtualPlay(const char* scriptText) {
  std::shared_ptr<const pvpad::virt::StrokeScript> script;
  std::vector<std::shared_ptr<TContext>> open;
  {
    std::scoped_lock lock(M);
    // Empty text drops the play script and goes back to the file script.
    if (scriptText && *scriptText) {
      auto result = pvpad::virt::ParseStrokeScript(scriptText);
      if (!result.Ok()) {
        Error = "virtual tablet script: " + result.Error->Text();
        return false;
      }
      PlayScript = std::make_shared<pvpad::virt::StrokeScript>(std::move(result.Script));
    } else {
      PlayScript.reset();
    }
    script = PlayScript ? PlayScript : FileScript;
    for (auto& [handle, context] : Contexts) open.push_back(context);
  }
  // With neither script there is nothing to replay; the call still succeeds.
  if (!script) return true;
  // Replay runs outside M on copies of the context pointers.
  for (auto& c : open) c->Replay(script, Plays);
  return true;
}

bool TLayer::VirtualSet(const char* key, const char* value) {
  if (!key || !value) {
    Fail("PvWintabVirtualSet: key and value are needed");
    return false;
  }
  std::scoped_lock lock(M);
  try {
    TVirtualTabletConfig config;
    // Starts from the current config when it is valid, or from defaults otherwise.
    if (VirtualActive && !VirtualBroken) config = Config;
    SetVirtualTabletKey(config, key, value, ConfigFolder);
    const TVirtualTabletConfig before = Config;
    Config = config;
    try {
      ResolveScript();
    } catch (...) {
      // If the new script cannot be loaded, the previous config is restored and the error is
      // stored.
      Config = before;
      throw;
    }
    VirtualActive = true;
    VirtualBroken = false;
    return true;
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
}

bool TLayer::VirtualWait(uint32_t timeoutMs) {
  // A timeout of 0 still checks once before failing.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Idle means no play is running and every open context is disabled or drained; the check
    // repeats every 2 ms.
    bool idle = Plays.Running.load() == 0;
    if (idle) {
      std::vector<std::shared_ptr<TContext>> open;
      {
        std::scoped_lock lock(M);
        for (auto& [handle, context] : Contexts) open.push_back(context);
      }
      for (auto& c : open) idle = idle && c->Idle();
    }
    if (idle) return true;
    if (std::chrono::steady_clock::now() >= until) {
      Fail("PvWintabVirtualWait: time-out");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TLayer::Counters(PvWintabCounters& out) {
  PvWintabCounters c{};
  c.size = sizeof c;
  c.opens = Count.Opens;
  c.plays = Plays.Plays;
  c.playsDone = Plays.PlaysDone;
  c.packets = Count.Packets;
  c.overflows = Count.Overflows;
  c.posts = Count.Posts;
  {
    std::scoped_lock lock(M);
    c.contexts = static_cast<uint32_t>(Contexts.size());
  }
  // Copies only out.size bytes and reports the smaller of the two sizes, so a caller with a
  // shorter struct gets its prefix.
  std::memcpy(&out, &c, std::min<std::size_t>(sizeof c, out.size));
  out.size = std::min<uint32_t>(out.size, sizeof c);
}

}  // namespace pvwintab
