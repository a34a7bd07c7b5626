/*
 * Wraps hidapi for the pad library. EnumerateHidapi groups the enumerated interfaces of each pad
 * and orders their paths by interface number. THidapiDevice keeps two handles per path: a command
 * handle, opened on first use under the interface's mutex, and a reader handle owned by a thread
 * that pushes input reports into the endpoint's channel. After a failed command, the code checks
 * whether the device node still exists; if it is gone, the handle is dropped so the next call
 * reopens it. Shutdown stops every reader before the base shuts down, and the destructor then
 * closes the command handles.
 */
#include "HidapiDevice.h"

#include <hidapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "Errors.h"

namespace padcom {

namespace {

// Encodes each wchar_t as a code point: 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3, then
// 0x80|0x29 = 0xA9. Values from 0x110000 up are skipped, and a null pointer gives an empty string.
std::string Utf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    const uint32_t c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Bounds how long Read can miss a raised Stop, so StopReader's join waits about this long at most.
constexpr int kReadTimeoutMs = 50;
// Each hid_read_timeout call asks for at most this many bytes.
constexpr std::size_t kMaxReport = 1024;

}  // namespace

bool HidapiInit() { return hid_init() == 0; }
void HidapiExit() { hid_exit(); }

// The map groups a pad's interfaces, and `order` keeps pads in first-seen order, which the map
// alone would sort by key.
std::vector<THidapiFound> EnumerateHidapi(const std::set<uint32_t>& vendorIds) {
  std::vector<THidapiFound> found;
  hid_device_info* list = hid_enumerate(0, 0);
  struct TEntry {
    int Interface;
    TEndPointInfo Info;
    std::string Path;
  };
  std::map<std::string, std::pair<THidapiFound, std::vector<TEntry>>> pads;
  std::vector<std::string> order;
  for (hid_device_info* d = list; d != nullptr; d = d->next) {
    if (vendorIds.count(d->vendor_id) == 0) continue;
    const std::string serial = Utf8(d->serial_number);
    // Interfaces of one pad share vendor id and serial number; a pad without one stands alone.
    const std::string key = serial.empty() ? std::string(d->path ? d->path : "") : std::to_string(d->vendor_id) + ":" + serial;
    // Only a pad's first interface fills the pad fields; later interfaces just add entries.
    auto [it, inserted] = pads.try_emplace(key);
    if (inserted) {
      order.push_back(key);
      it->second.first.VendorId = d->vendor_id;
      it->second.first.Serial = serial;
      it->second.first.VendorName = Utf8(d->manufacturer_string);
      it->second.first.Release = d->release_number;
    }
    it->second.second.push_back({d->interface_number, {d->product_id, Utf8(d->product_string)},
                                 d->path ? d->path : ""});
  }
  hid_free_enumeration(list);
  for (const std::string& key : order) {
    auto& [pad, entries] = pads[key];
    // Sorting the entries keeps EndPoints and Paths index-aligned, so endpoint i always opens
    // Paths[i]; equal interface numbers keep their enumeration order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Interface < b.Interface; });
    for (TEntry& e : entries) {
      pad.EndPoints.push_back(e.Info);
      pad.Paths.push_back(e.Path);
    }
    found.push_back(std::move(pad));
  }
  return found;
}

THidapiDevice::THidapiDevice(uint32_t handle, uint32_t vendorId, std::string serial, std::string vendorName,
                             uint32_t release, std::vector<TEndPointInfo> endPoints, std::vector<std::string> paths)
    : TDevice(handle, vendorId, std::move(serial), std::move(vendorName), release, std::move(endPoints)),
      m_paths(std::move(paths)) {
  // The interfaces are held through unique_ptr because TInterface holds mutexes and a thread,
  // which cannot be moved when the vector grows.
  for (std::size_t i = 0; i < m_paths.size(); ++i) m_interfaces.push_back(std::make_unique<TInterface>());
}

THidapiDevice::~THidapiDevice() {
  // Readers must be joined before the command handles close and the members die, because Read uses
  // m_interfaces and the channel.
  THidapiDevice::Shutdown();
  for (auto& i : m_interfaces)
    if (i->Device != nullptr) hid_close(i->Device);
}

void THidapiDevice::Shutdown() {
  for (uint32_t i = 0; i < m_interfaces.size(); ++i) InputEnabled(i, false);
  TDevice::Shutdown();
}

hid_device_* THidapiDevice::Open(uint32_t endPoint) {
  TInterface& i = *m_interfaces[endPoint];
  // An existing handle is reused; one dropped by CheckGone is reopened here.
  if (i.Device == nullptr) i.Device = hid_open_path(m_paths[endPoint].c_str());
  if (i.Device == nullptr) Fail(kErrIo, "cannot open " + m_paths[endPoint]);
  return i.Device;
}

void THidapiDevice::CheckGone(uint32_t endPoint) {
  TInterface& i = *m_interfaces[endPoint];
  struct stat st {};
  // If the node still exists, the failure had another cause and the handle is kept.
  if (i.Device == nullptr || stat(m_paths[endPoint].c_str(), &st) == 0) return;
  hid_close(i.Device);
  i.Device = nullptr;
}

void THidapiDevice::SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  if (data == nullptr || length == 0) Fail(kErrInvalidParameter, "empty feature report");
  std::scoped_lock lock(m_interfaces[endPoint]->Mutex);
  if (hid_send_feature_report(Open(endPoint), data, length) >= 0) return;
  CheckGone(endPoint);
  Fail(kErrIo, "SetFeature failed");
}

bool THidapiDevice::GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  if (data == nullptr || length == 0) Fail(kErrInvalidParameter, "empty feature buffer");
  std::scoped_lock lock(m_interfaces[endPoint]->Mutex);
  // hidapi takes the report id from the first byte, so this asks for report 0.
  data[0] = 0;
  // A zero-byte answer counts as nothing read.
  if (hid_get_feature_report(Open(endPoint), data, length) > 0) return true;
  CheckGone(endPoint);
  return false;
}

bool THidapiDevice::WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) {
  EndPoint(endPoint);
  // Unlike the feature calls, an empty write answers false instead of raising.
  if (data == nullptr || length == 0) return false;
  std::scoped_lock lock(m_interfaces[endPoint]->Mutex);
  if (hid_write(Open(endPoint), data, length) >= 0) return true;
  CheckGone(endPoint);
  return false;
}

void THidapiDevice::InputEnabled(uint32_t endPoint, bool enabled) {
  if (endPoint >= m_interfaces.size()) return;
  TInterface& i = *m_interfaces[endPoint];
  std::scoped_lock reader(i.ReaderMutex);
  if (!enabled) {
    StopReader(i);
    return;
  }
  // A reader that ended by itself (the pad went away) is replaced.
  if (i.Reader.joinable() && !i.Stop) return;
  StopReader(i);
  // The reader gets its own handle, separate from the command handle, since hidapi handles are not
  // shared across threads.
  i.ReadDevice = hid_open_path(m_paths[endPoint].c_str());
  if (i.ReadDevice == nullptr) Fail(kErrIo, "cannot open " + m_paths[endPoint]);
  i.Stop = false;
  // The thread captures the handle by value, so it never reads ReadDevice, which StopReader
  // clears.
  i.Reader = std::thread([this, endPoint, device = i.ReadDevice] { Read(endPoint, device); });
}

void THidapiDevice::StopReader(TInterface& i) {
  // Stop is raised first so the loop ends within one timeout, and the handle is closed only after
  // the join, once no read can still use it.
  i.Stop = true;
  if (i.Reader.joinable()) i.Reader.join();
  if (i.ReadDevice != nullptr) hid_close(i.ReadDevice);
  i.ReadDevice = nullptr;
}

void THidapiDevice::Read(uint32_t endPoint, hid_device_* device) {
  TInterface& i = *m_interfaces[endPoint];
  std::vector<uint8_t> buffer(kMaxReport);
  try {
    while (!i.Stop) {
      const int n = hid_read_timeout(device, buffer.data(), buffer.size(), kReadTimeoutMs);
      if (n < 0) break;  // unplugged: the handle is closed when input is disabled
      // Push's result is not checked, so a report the channel refuses is dropped.
      if (n > 0) Channel(endPoint).Push(buffer.data(), static_cast<std::size_t>(n));
    }
  } catch (...) {
    // Nothing leaves the thread; a failed push ends reading as an unplug does.
  }
  // Marks the reader as ended, so a later InputEnabled(true) starts a new one.
  i.Stop = true;
}

}  // namespace padcom
