/*
 * Holds the process-wide library instance and the log callback, and keeps the table that maps
 * handles to virtual and hidapi pads. Each table method takes m_mutex and calls Refresh where the
 * pad list must be current. It shuts removed devices down only after the lock is released. Handles
 * come from one counter starting at 0x100, so 0 can mean none and a handle never passes to another
 * pad.
 */
#include "PadComLibrary.h"

#include <cstdlib>

#include "Errors.h"
#include "HidapiDevice.h"
#include "VirtualConfig.h"
#include "VirtualHidPad.h"
#include "model/ModelTable.h"
#include "sidelib/ProcessLifetime.h"
#include "sidelib/Utf.h"

namespace padcom {

namespace {
// Owned here from Initialize to Deinitialize (or the library's unloading).
struct TLibrarySlot {
  std::mutex Mutex;
  std::shared_ptr<TPadComLibrary> Library;
};
pvpad::sidelib::ProcessLifetime<TLibrarySlot>& SlotStorage() {
  static pvpad::sidelib::ProcessLifetime<TLibrarySlot> slot;
  return slot;
}
}  // namespace

std::shared_ptr<TPadComLibrary> Library() {
  TLibrarySlot& slot = SlotStorage().Get();
  std::scoped_lock lock(slot.Mutex);
  return slot.Library;
}

void SetLibrary(std::shared_ptr<TPadComLibrary> library) {
  TLibrarySlot& slot = SlotStorage().Get();
  std::shared_ptr<TPadComLibrary> old;
  {
    std::scoped_lock lock(slot.Mutex);
    old = std::move(slot.Library);
    // The previous instance is moved into old, so that if this was the last reference, its
    // destructor (which shuts every device down) runs after the slot mutex is released, where a
    // shut-down handler calling Library() cannot block on it.
    slot.Library = std::move(library);
  }
}

TPadComLibrary::TPadComLibrary() {
  for (uint32_t vid : pvpad::kPadVendorIds)
    m_vendorIds.insert(vid);
  // hidapi is initialised before the virtual pads load, because LoadVirtual ends in Refresh, which
  // enumerates USB devices only when m_hidapi is set.
  m_hidapi = HidapiInit();
  if (const char* path = std::getenv("PVPADCOM_VIRTUAL"); path != nullptr && *path != 0) LoadVirtual(path);
}

TPadComLibrary::~TPadComLibrary() {
  for (auto& [handle, device] : m_devices) device->Shutdown();
  m_devices.clear();
  m_virtual.clear();
  if (m_hidapi) HidapiExit();
}

void TPadComLibrary::LoadVirtual(const std::string& path) {
  // The file is parsed before the lock is taken, so a parse failure leaves the current virtual
  // pads untouched; a successful reload gives every virtual pad a fresh handle.
  std::vector<TVirtualPadConfig> configs = LoadVirtualPads(path);
  std::vector<std::shared_ptr<TDevice>> gone;
  {
    std::scoped_lock lock(m_mutex);
    for (auto& device : m_virtual) {
      m_devices.erase(device->Handle());
      gone.push_back(device);
    }
    m_virtual.clear();
    for (const TVirtualPadConfig& config : configs) {
      auto pad = std::make_shared<TVirtualHidPad>(m_nextHandle++, config);
      m_devices[pad->Handle()] = pad;
      m_virtual.push_back(pad);
    }
    Refresh(gone);
  }
  for (auto& device : gone) device->Shutdown();
}

uint32_t TPadComLibrary::FindVirtual(const std::string& serial) {
  std::scoped_lock lock(m_mutex);
  for (const auto& pad : m_virtual)
    if (pad->Serial() == serial) return pad->Handle();
  return 0;
}

void TPadComLibrary::Refresh(std::vector<std::shared_ptr<TDevice>>& gone) {
  m_order.clear();
  for (const auto& pad : m_virtual) m_order.push_back(pad->Handle());
  if (!m_hidapi) return;
  std::set<uint32_t> seen;
  for (THidapiFound& found : EnumerateHidapi(m_vendorIds)) {
    // A pad with a serial number is keyed by vendor and serial, e.g. vendor 1234 and serial A1
    // give "1234:A1", so it keeps its handle across enumerations; a pad without a serial is keyed
    // by its first path.
    const std::string key = found.Serial.empty() ? found.Paths.front()
                                                 : std::to_string(found.VendorId) + ":" + found.Serial;
    auto known = m_handleOfKey.find(key);
    // A new handle is issued when the key is new or when its device is no longer in the table.
    if (known == m_handleOfKey.end() || m_devices.count(known->second) == 0) {
      const uint32_t handle = m_nextHandle++;
      m_devices[handle] = std::make_shared<THidapiDevice>(handle, found.VendorId, found.Serial, found.VendorName,
                                                          found.Release, found.EndPoints, found.Paths);
      m_handleOfKey[key] = handle;
      known = m_handleOfKey.find(key);
    }
    m_order.push_back(known->second);
    seen.insert(known->second);
  }
  // Pads that went away: their handles become invalid.
  for (auto it = m_handleOfKey.begin(); it != m_handleOfKey.end();) {
    // A key not met in this enumeration is removed together with its device, which goes into gone
    // for the caller to shut down.
    if (seen.count(it->second) == 0) {
      auto device = m_devices.find(it->second);
      if (device != m_devices.end()) {
        gone.push_back(device->second);
        m_devices.erase(device);
      }
      it = m_handleOfKey.erase(it);
    } else {
      ++it;
    }
  }
}

uint32_t TPadComLibrary::EnumerateStart() {
  std::vector<std::shared_ptr<TDevice>> gone;
  uint32_t first = 0;
  {
    std::scoped_lock lock(m_mutex);
    Refresh(gone);
    m_cursor = 0;
    // The cursor moves past the first handle so that EnumerateNext starts with the second; an
    // empty list gives 0.
    first = m_order.empty() ? 0 : m_order[m_cursor++];
  }
  for (auto& device : gone) device->Shutdown();
  return first;
}

uint32_t TPadComLibrary::EnumerateNext() {
  std::scoped_lock lock(m_mutex);
  return m_cursor < m_order.size() ? m_order[m_cursor++] : 0;
}

uint32_t TPadComLibrary::Count() {
  std::vector<std::shared_ptr<TDevice>> gone;
  uint32_t count = 0;
  {
    std::scoped_lock lock(m_mutex);
    Refresh(gone);
    count = static_cast<uint32_t>(m_order.size());
  }
  for (auto& device : gone) device->Shutdown();
  return count;
}

std::shared_ptr<TDevice> TPadComLibrary::Find(uint32_t handle) {
  std::scoped_lock lock(m_mutex);
  auto it = m_devices.find(handle);
  if (it == m_devices.end()) Fail(kErrInvalidDevice, "invalid device handle " + std::to_string(handle));
  return it->second;
}

void TPadComLibrary::AddVendorId(uint32_t vid) {
  // A vendor id must lie in 1..0xFFFF, and the next Refresh is the first to look for it.
  if (vid == 0 || vid > 0xFFFF) Fail(kErrInvalidParameter, "invalid vendor id " + std::to_string(vid));
  std::scoped_lock lock(m_mutex);
  m_vendorIds.insert(vid);
}

namespace {
struct TLogSink {
  std::mutex Mutex;  // held during a call, so replacing waits for it
  TPcLogCode Code = nullptr;
  void* Object = nullptr;
};
pvpad::sidelib::ProcessLifetime<TLogSink>& LogSinkStorage() {
  static pvpad::sidelib::ProcessLifetime<TLogSink> sink;
  return sink;
}
TLogSink& LogSink() { return LogSinkStorage().Get(); }

// The library's state goes when the library goes: at dlclose, or at exit after
// every exit handler (the driver's shut-down among them) has run.
__attribute__((destructor)) void DestroyLibraryState() {
  // The library instance goes first, while the log sink still exists, so its destructor and the
  // devices' shut-down can still log.
  SetLibrary(nullptr);
  SlotStorage().Destroy();
  LogSinkStorage().Destroy();
  DestroyErrors();
}
}  // namespace

void SetLog(TPcLogCode code, void* object) {
  TLogSink& sink = LogSink();
  std::scoped_lock lock(sink.Mutex);
  sink.Code = code;
  sink.Object = code ? object : nullptr;
}

void Log(const std::string& utf8) {
  TLogSink& sink = LogSink();
  std::scoped_lock lock(sink.Mutex);
  if (sink.Code == nullptr) return;
  // The callback receives UTF-16 text, and malformed UTF-8 becomes U+FFFD rather than failing.
  const std::u16string text = pvpad::sidelib::Utf8ToUtf16(utf8);
  sink.Code(sink.Object, text.c_str());
}

}  // namespace padcom
