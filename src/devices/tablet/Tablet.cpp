#include "devices/tablet/Tablet.h"

#include <algorithm>
#include <cstring>

#include "platform/SideLibraries.h"
#include "platform/WindowThread.h"

namespace pvpad {

namespace {

constexpr uint32_t kMaxInfoTextBytes = 4096;
// Every field of a packet: context, eleven 32-bit fields, orientation, rotation.
constexpr std::size_t kMaxPacketBytes = sizeof(intptr_t) + 11 * 4 + 24;

}  // namespace

TCustomTablet::TCustomTablet(const std::string& layerPath) : FLink(std::make_shared<TWindowLink>()) {
  WTHandle = platform::DynamicLibrary::Open(layerPath);
  if (!WTHandle) return;
  for (int i = 0; i < wintab::kEntryCount; ++i) {
    FEntries[i] = WTHandle->Symbol(wintab::kEntryNames[i]);
    if (!FEntries[i])
      throw EWintabLoad(std::string("Procedure ") + wintab::kEntryNames[i] + " failed to load properly.");
  }
  FPresent = Entry<wintab::TWTInfoA>(wintab::weInfoA)(0, 0, nullptr) != 0;
  if (FPresent) FWindow = wintab::TWtSink{sizeof(wintab::TWtSink), &TCustomTablet::PostToWindow, FLink.get()};
}

TCustomTablet::~TCustomTablet() {
  std::scoped_lock lock(FLink->M);
  FLink->Tablet.reset();
}

void TCustomTablet::SetPacketSize(uint8_t n) {
  FPacketSize = n;
  // Room for the largest packet the layer lays out, whatever size was set.
  FPPacket.assign(std::max<std::size_t>(std::size_t{n} + 1, kMaxPacketBytes), 0);
}

void TCustomTablet::AttachWindow() {
  std::scoped_lock lock(FLink->M);
  FLink->Tablet = weak_from_this();
}

// Runs on the layer's thread: only queues.
void TCustomTablet::PostToWindow(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* link = static_cast<TWindowLink*>(user);
  std::weak_ptr<TCustomTablet> tablet;
  {
    std::scoped_lock lock(link->M);
    tablet = link->Tablet;
  }
  try {
    platform::PostToWindowThread([tablet, message, wParam, lParam] {
      if (auto t = tablet.lock()) t->HandleMessage(message, wParam, lParam);
    });
  } catch (...) {
    // A message the window thread cannot take is lost, as a full queue loses one.
  }
}

void TCustomTablet::DropMessages() {
  FDropping = true;
  if (FHandlingThread.load() == std::this_thread::get_id()) return;
  std::scoped_lock ended(FHandling);
}

void TCustomTablet::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::scoped_lock handling(FHandling);
  FHandlingThread = std::this_thread::get_id();
  struct TLeave {
    std::atomic<std::thread::id>& Thread;
    ~TLeave() { Thread = std::thread::id(); }
  } leave{FHandlingThread};
  if (FDropping || !FPresent) return;
  const uint32_t offset = message - wintab::kMessageBase;
  switch (offset) {
    case wintab::wtPacket:
    case wintab::wtCsrChange: {
      const TPacketEvent& event = offset == wintab::wtPacket ? OnPacket : OnCursorChanged;
      // The cursor message names the packet its packet message names too:
      // taken here for no handler, that packet would be lost to OnPacket.
      if (!event) return;
      if (FPPacket.empty()) SetPacketSize(FPacketSize);
      // A packet the layer no longer holds (taken already) runs no event: its
      // buffer would be the previous packet's.
      if (!Entry<wintab::TWTPacket>(wintab::wePacket)(lParam, uint32_t(wParam), FPPacket.data())) return;
      if (event) event(uint32_t(wParam), lParam, FPPacket.data());
      return;
    }
    case wintab::wtCtxOpen:
      if (OnContextOpen) OnContextOpen(uint32_t(wParam), uint32_t(lParam));
      return;
    case wintab::wtCtxClose:
      if (OnContextClose) OnContextClose(uint32_t(wParam), uint32_t(lParam));
      return;
    case wintab::wtCtxUpdate:
      if (OnContextUpdate) OnContextUpdate(uint32_t(wParam), uint32_t(lParam));
      return;
    case wintab::wtCtxOverlap:
      if (OnContextOverlap) OnContextOverlap(uint32_t(wParam), uint32_t(lParam));
      return;
    case wintab::wtProximity:
      if (OnProximity) OnProximity(intptr_t(wParam), (lParam & 0xFFFF) != 0);
      return;
    case wintab::wtInfoChange:
      if (OnInfoChanged) OnInfoChanged(wParam, uint16_t(lParam & 0xFFFF), uint16_t((lParam >> 16) & 0xFFFF));
      return;
    default:
      return;  // the default procedure: nothing to do
  }
}

std::string TCustomTablet::InfoText(uint32_t category, uint32_t index) const {
  if (!FPresent) return {};
  const auto info = Entry<wintab::TWTInfoA>(wintab::weInfoA);
  const uint32_t size = info(category, index, nullptr);
  if (size == 0 || size > kMaxInfoTextBytes) return {};
  std::vector<char> buffer(size + 1, 0);
  const uint32_t got = info(category, index, buffer.data());
  if (got == 0 || got > size) return {};
  buffer[size] = 0;
  return std::string(buffer.data());
}

bool TCustomTablet::InfoRecord(uint32_t category, uint32_t index, void* record, std::size_t size) const {
  std::memset(record, 0, size);
  if (!FPresent) return false;
  const auto info = Entry<wintab::TWTInfoA>(wintab::weInfoA);
  // Asked first for its size: a layer that answers more than the record holds is not trusted with it.
  const uint32_t need = info(category, index, nullptr);
  if (need == 0 || need > size) return false;
  return info(category, index, record) == need;
}

TTablet::TTablet(const std::string& layerPath) : TCustomTablet(layerPath) {}

TTablet::~TTablet() {
  try {
    Close();
  } catch (...) {
  }
}

// The layer's WTOpenA takes its own structures, of which the driver keeps
// copies checked field by field (WintabTypes.h): the same layout under other
// names, which clang's function-type check cannot tell apart from a mismatch.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
wintab::HCtx TTablet::Open(wintab::TLogContext& context) {
  if (!Present()) return 0;
  FContextHandle = Entry<wintab::TWTOpenA>(wintab::weOpenA)(Window(), &context, FEnabled ? 1 : 0);
  return FContextHandle;
}

void TTablet::Close() {
  if (Present() && FContextHandle != 0) Entry<wintab::TWTClose>(wintab::weClose)(FContextHandle);
  FContextHandle = 0;
}

void TTablet::SetEnabled(bool enabled) {
  if (!Present()) return;
  FEnabled = enabled;
  if (FContextHandle != 0) Entry<wintab::TWTEnable>(wintab::weEnable)(FContextHandle, enabled ? 1 : 0);
}

wintab::TAxis TTablet::Axis(uint32_t index) const {
  wintab::TAxis axis;
  InfoRecord(wintab::kWtiDevices, index, &axis, sizeof axis);
  return axis;
}

wintab::TAxis TTablet::Pressure() const { return Axis(wintab::kDvcNPressure); }

int32_t TTablet::PacketRate() const {
  uint32_t rate = 0;
  InfoRecord(wintab::kWtiStatus, wintab::kStaPktRate, &rate, sizeof rate);
  return int32_t(rate);
}

bool TTablet::DefaultContext(wintab::TLogContext& context) const {
  return InfoRecord(wintab::kWtiDefContext, 0, &context, sizeof context);
}

std::shared_ptr<TTablet> MakeTablet(const std::string& layerPath) {
  auto tablet = std::make_shared<TTablet>(layerPath);
  tablet->AttachWindow();
  return tablet;
}

TWintabProbe ProbeWintab(const std::string& layerPath) {
  TTablet tablet(layerPath);
  TWintabProbe probe;
  probe.Present = tablet.Present();
  if (probe.Present) {
    probe.WintabID = tablet.WintabID();
    probe.DeviceName = tablet.DeviceName();
  }
  return probe;
}

std::string WintabLayerPath(const std::string& libraryFolder) {
  return platform::SideLibraryPath(libraryFolder, kWintabLayerFile);
}

}  // namespace pvpad
