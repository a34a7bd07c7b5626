/*
 * Holds a pad's fixed identity data and one input channel per interface, indexed by interface
 * number so that EndPoint and Channel share one range check. Shutdown disables each channel before
 * telling the backend to stop reading it.
 */
#include "Device.h"

#include "Errors.h"

namespace padcom {

TDevice::TDevice(uint32_t handle, uint32_t vendorId, std::string serial, std::string vendorName, uint32_t release,
                 std::vector<TEndPointInfo> endPoints)
    : m_handle(handle),
      m_vendorId(vendorId),
      m_serial(std::move(serial)),
      m_vendorName(std::move(vendorName)),
      m_release(release),
      m_endPoints(std::move(endPoints)) {
  // One channel per interface, built with the device handle and its index, so m_channels[i] always
  // pairs with m_endPoints[i].
  for (uint32_t i = 0; i < m_endPoints.size(); ++i) m_channels.push_back(std::make_unique<TInputChannel>(handle, i));
}

TDevice::~TDevice() = default;

const TEndPointInfo& TDevice::EndPoint(uint32_t endPoint) const {
  if (endPoint >= m_endPoints.size()) Fail(kErrInvalidEndPoint, "invalid interface " + std::to_string(endPoint));
  return m_endPoints[endPoint];
}

TInputChannel& TDevice::Channel(uint32_t endPoint) {
  // Called only for its range check: Fail throws, so the index used below is in range.
  EndPoint(endPoint);
  return *m_channels[endPoint];
}

void TDevice::Shutdown() {
  for (uint32_t i = 0; i < m_channels.size(); ++i) {
    m_channels[i]->SetEnabled(false);
    InputEnabled(i, false);
  }
}

}  // namespace padcom
