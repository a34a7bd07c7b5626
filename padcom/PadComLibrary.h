#pragma once
// The library's state between Initialize and Deinitialize: the device table
// (handles stay with their pad across enumerations), the enumeration cursor,
// the vendor ids the hidapi backend looks for and the log callback.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Device.h"
#include "PadComApi.h"

namespace padcom {

class TPadComLibrary {
 public:
  TPadComLibrary();
  ~TPadComLibrary();
  TPadComLibrary(const TPadComLibrary&) = delete;
  TPadComLibrary& operator=(const TPadComLibrary&) = delete;

  // Re-reads the virtual pads and the USB devices; returns the first handle or 0.
  uint32_t EnumerateStart();
  uint32_t EnumerateNext();
  uint32_t Count();
  // Raises the invalid-device error for an unknown handle.
  std::shared_ptr<TDevice> Find(uint32_t handle);
  void AddVendorId(uint32_t vid);
  void LoadVirtual(const std::string& path);
  // The handle of the virtual pad with this serial number, 0 when none; the
  // enumeration cursor stays.
  uint32_t FindVirtual(const std::string& serial);

 private:
  // Under m_mutex; pads that went away are handed back to be shut down
  // after the lock is left (their handlers may call into the library).
  void Refresh(std::vector<std::shared_ptr<TDevice>>& gone);
  std::mutex m_mutex;
  std::map<uint32_t, std::shared_ptr<TDevice>> m_devices;
  std::map<std::string, uint32_t> m_handleOfKey;
  std::vector<uint32_t> m_order;
  std::size_t m_cursor = 0;
  uint32_t m_nextHandle = 0x100;
  std::set<uint32_t> m_vendorIds;
  std::vector<std::shared_ptr<TDevice>> m_virtual;
  bool m_hidapi = false;
};

// The state while initialised, else null. Calls hold their reference until
// they return, so Deinitialize never frees state a call still uses.
std::shared_ptr<TPadComLibrary> Library();
void SetLibrary(std::shared_ptr<TPadComLibrary> library);

// The host's log callback; set before Initialize as well. Once SetLog returns,
// the old callback is no longer called.
void SetLog(TPcLogCode code, void* object);
void Log(const std::string& utf8);

}  // namespace padcom
