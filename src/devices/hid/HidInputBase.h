#pragma once
// One USB HID pad of the family: found among the pad-communication library's
// devices by vendor id, product id (interface 0) and exact serial number; its
// device handle, the delivery of pen reports and the frame statistics.
// Commands to one object come from one thread at a time; the data handlers
// of subclasses touch only the statistics fields.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "bindings/PvPadCom.h"
#include "devices/hid/HidTypes.h"

namespace pvpad {

class THidInputBase {
 public:
  // Uses the driver's binding (Globals().globPadCom).
  THidInputBase(uint32_t VID, uint32_t PID, std::string Serial);
  THidInputBase(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom);
  virtual ~THidInputBase();
  THidInputBase(const THidInputBase&) = delete;
  THidInputBase& operator=(const THidInputBase&) = delete;

  virtual void EnableDataReceiving(THidMode Mode);
  virtual bool Open();
  virtual void Close();
  virtual bool IsAvailable(const std::string& Serial);
  virtual bool SetMode(THidMode Mode) = 0;

  bool IsOpened() const { return FDevice != 0; }
  // The library called the handle invalid: the pad went away. Commands and
  // waits then fail at once, without a log line each; Open clears it.
  bool Gone() const { return FGone; }
  // Marks the object gone when `e` is the library's invalid-device error;
  // true when it is gone.
  bool NoteFailure(const EPvException& e);

  // Shared opening for users of one object on several threads: the first
  // user opens it (`reopen`: also when it is still open from an earlier use,
  // as a capture start needs), every user counts, and the last one out
  // closes it when a user opened it. `opened` tells whether this call opened.
  bool OpenUse(bool reopen, bool* opened = nullptr);
  void CloseUse();
  TDeviceHandle Device() const { return FDevice; }
  uint32_t VendorId() const { return FVendorId; }
  uint32_t ProductId() const { return FProductId; }
  const std::string& Serial() const { return FSerial; }
  // The serial number the opened pad reports (empty before Open).
  const std::string& ReportedSerial() const { return FReportedSerial; }
  const std::string& ReportedVendorName() const { return FReportedVendorName; }
  const std::string& ReportedProductName() const { return FReportedProductName; }
  uint16_t ReportedProductVersion() const { return FReportedProductVersion; }
  // "2.15" for 0x0215: high byte in hex without leading zeros, low byte two digits.
  std::string GetReportedProductVersionString() const;
  uint32_t GetDataPacketsAvailable();

  void ResetFrameStatistics();
  void CountFrameNumber(uint8_t counter);
  void PublishFrameStatistics();
  void LogInputReport(const uint8_t* data, std::size_t length);
  uint32_t TotalFrames() const { return FTotalFrames; }
  uint32_t LostFrames() const { return FLostFrames; }
  void CountFrame() { ++FTotalFrames; }

 protected:
  TPvPadCom& PadCom() { return m_padCom; }
  // Stops delivery on an interface and removes its data handler; once this
  // returns no handler call is running. Never throws. A class that installs
  // a handler calls it in its own destructor, before its fields go.
  void RemoveDataHandler(uint32_t endPoint) noexcept;
  // A copy of a report for the log with secret bytes blanked; the generations
  // that carry keys in reports override it.
  virtual void MaskSecrets(uint8_t* copy, std::size_t length) const;

  uint32_t FVendorId;
  uint32_t FProductId;
  std::string FSerial;
  std::string FReportedSerial;
  std::atomic<TDeviceHandle> FDevice{0};
  std::string FReportedVendorName;
  std::string FReportedProductName;
  uint16_t FReportedProductVersion = 0;
  // Statistics: written by the data handler during a capture, read after.
  std::atomic<uint32_t> FTotalFrames{0};
  std::atomic<uint32_t> FStartTime{0};
  std::atomic<uint32_t> FLostFrames{0};
  std::atomic<int32_t> FLastFrameNumber{-1};
  std::atomic<bool> FGone{false};

 private:
  // Would the pad match: ids, and the serial number as it is stored (SameUniqueID).
  bool Matches(TDeviceHandle device, const std::string& Serial);
  TPvPadCom& m_padCom;
  // The open count: a pad object's lock, taken before its command lock.
  std::mutex FOpenLock;
  int FOpenCount = 0;
  bool FOpenedByUse = false;
  // Keeps the library loaded while this object lives.
  TPvPadComUse m_use;
};

}  // namespace pvpad
