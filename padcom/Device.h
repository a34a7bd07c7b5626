#pragma once
// One pad as the library sees it, whichever backend reaches it. Calls for
// one device may come from several threads; each backend guards its own state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "InputChannel.h"

namespace padcom {

struct TEndPointInfo {
  uint32_t ProductId = 0;
  std::string ProductName;  // UTF-8
};

class TDevice {
 public:
  TDevice(uint32_t handle, uint32_t vendorId, std::string serial, std::string vendorName, uint32_t release,
          std::vector<TEndPointInfo> endPoints);
  virtual ~TDevice();
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  uint32_t Handle() const { return m_handle; }
  uint32_t VendorId() const { return m_vendorId; }
  virtual std::string Serial() const { return m_serial; }
  const std::string& VendorName() const { return m_vendorName; }
  uint32_t Release() const { return m_release; }
  uint32_t EndPointCount() const { return static_cast<uint32_t>(m_endPoints.size()); }
  // Raise the invalid-interface error for a number out of range.
  const TEndPointInfo& EndPoint(uint32_t endPoint) const;
  TInputChannel& Channel(uint32_t endPoint);

  // Called before every call for this device (fault injection hooks in).
  virtual void BeforeCall() {}
  virtual void SetFeature(uint32_t endPoint, const uint8_t* data, uint32_t length) = 0;
  // False when no report was read.
  virtual bool GetFeature(uint32_t endPoint, uint8_t* data, uint32_t length) = 0;
  virtual bool WriteOutput(uint32_t endPoint, const uint8_t* data, uint32_t length) = 0;
  // Starts or stops the backend's reading for an interface (channel already switched).
  virtual void InputEnabled(uint32_t endPoint, bool enabled) = 0;
  // Stops every reader before the channels go.
  virtual void Shutdown();

 private:
  const uint32_t m_handle;
  const uint32_t m_vendorId;
  const std::string m_serial;
  const std::string m_vendorName;
  const uint32_t m_release;
  const std::vector<TEndPointInfo> m_endPoints;
  std::vector<std::unique_ptr<TInputChannel>> m_channels;
};

}  // namespace padcom
