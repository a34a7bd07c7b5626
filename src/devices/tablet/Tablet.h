#pragma once
// The tablet component: loads our tablet layer (libpvWintab.so) from the
// library's own folder, binds its 38 names in order, and turns the messages of
// its hidden window into events. The window is a sink whose post queues the
// message to the library's window thread, so the events run there, never on
// the layer's thread; a message that arrives after the tablet was freed, or
// after it was closed, is dropped.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices/tablet/WintabTypes.h"
#include "platform/DynamicLibrary.h"

namespace pvpad {

inline constexpr const char* kWintabLayerFile = "libpvWintab.so";

// A layer without one of the names: "Procedure %s failed to load properly."
class EWintabLoad : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCustomTablet : public std::enable_shared_from_this<TCustomTablet> {
 public:
  using TPacketEvent = std::function<void(uint32_t packetNumber, wintab::HCtx context, const uint8_t* packet)>;
  using TProximityEvent = std::function<void(wintab::HCtx context, bool entering)>;
  using TInfoChangedEvent = std::function<void(uintptr_t manager, uint16_t category, uint16_t index)>;
  using TContextEvent = std::function<void(uint32_t context, uint32_t statusFlags)>;

  // layerPath: the layer's file; a missing file leaves the tablet absent.
  // Throws EWintabLoad (nothing stays loaded) when a name is missing.
  explicit TCustomTablet(const std::string& layerPath);
  virtual ~TCustomTablet();
  TCustomTablet(const TCustomTablet&) = delete;
  TCustomTablet& operator=(const TCustomTablet&) = delete;

  bool Present() const { return FPresent; }
  const platform::DynamicLibrary* LibraryHandle() const { return WTHandle.get(); }
  uint8_t PacketSize() const { return FPacketSize; }
  void SetPacketSize(uint8_t n);

  // Set before a context opens; they run on the window thread.
  TPacketEvent OnPacket, OnCursorChanged;
  TProximityEvent OnProximity;
  TInfoChangedEvent OnInfoChanged;
  TContextEvent OnContextOpen, OnContextClose, OnContextOverlap, OnContextUpdate;

  // The hidden window's message procedure.
  void HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // From now on no message reaches the events: one being handled on another
  // thread has ended when this returns (an event may call it itself).
  void DropMessages();
  // Lets the window's posts reach this tablet (the object must be shared).
  void AttachWindow();

 protected:
  template <class F>
  F Entry(wintab::TWtEntry e) const {
    return reinterpret_cast<F>(FEntries[e]);
  }
  // The sink the layer posts to (none while absent).
  const wintab::TWtSink* Window() const { return FPresent ? &FWindow : nullptr; }
  // The text of an information item ("" when the layer gives none).
  std::string InfoText(uint32_t category, uint32_t index) const;
  // A record of an information item; false (record zeroed) when none.
  bool InfoRecord(uint32_t category, uint32_t index, void* record, std::size_t size) const;

 private:
  static void PostToWindow(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);

  std::unique_ptr<platform::DynamicLibrary> WTHandle;
  std::array<void*, wintab::kEntryCount> FEntries{};
  bool FPresent = false;
  uint8_t FPacketSize = 0;
  std::vector<uint8_t> FPPacket;
  std::atomic<bool> FDropping{false};
  // Held while a message is handled, by the thread named beside it.
  std::mutex FHandling;
  std::atomic<std::thread::id> FHandlingThread{};
  // What the window's posts find the tablet by; emptied by the destructor.
  struct TWindowLink {
    std::mutex M;
    std::weak_ptr<TCustomTablet> Tablet;
  };
  std::shared_ptr<TWindowLink> FLink;
  wintab::TWtSink FWindow{};
};

class TTablet : public TCustomTablet {
 public:
  explicit TTablet(const std::string& layerPath);
  ~TTablet() override;

  // Present: opens the context with Enabled; the handle, 0 when refused.
  wintab::HCtx Open(wintab::TLogContext& context);
  void Close();
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  wintab::HCtx ContextHandle() const { return FContextHandle; }

  std::string DeviceName() const { return InfoText(wintab::kWtiDevices, wintab::kDvcName); }
  std::string WintabID() const { return InfoText(wintab::kWtiInterface, wintab::kIfcWintabId); }
  wintab::TAxis Pressure() const;
  int32_t PacketRate() const;
  wintab::TAxis Axis(uint32_t index) const;
  // The default context (category 3).
  bool DefaultContext(wintab::TLogContext& context) const;

 private:
  wintab::HCtx FContextHandle = 0;
  bool FEnabled = false;
};

// A tablet whose window's messages reach it.
std::shared_ptr<TTablet> MakeTablet(const std::string& layerPath);

// What the search and the configuration window ask of the layer, without a
// window or a context. Throws EWintabLoad as TTablet does.
struct TWintabProbe {
  bool Present = false;
  std::string WintabID, DeviceName;
};
TWintabProbe ProbeWintab(const std::string& layerPath);

// The layer beside the library: its folder (with "/") + kWintabLayerFile.
std::string WintabLayerPath(const std::string& libraryFolder);

}  // namespace pvpad
