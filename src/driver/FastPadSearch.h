#pragma once
// The pad search: every family at once, each in threads of its own (the COM
// ports, the pad-communication library). Configure, Search, then Wait (or
// StopSearch), then free. The events of every thread come through the
// search's forwarders, on the window thread with the synchronisation, else
// on the search threads, concurrently.
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "capture/DeviceFamily.h"
#include "capture/SmartSyncThread.h"
#include "model/DeviceKind.h"

namespace pvpad {

class TDeviceFamilies;

class TFastPadSearch {
 public:
  explicit TFastPadSearch(bool synchronizeCallback, TSerialPortTypeSet serialPortTypes = {});
  ~TFastPadSearch();
  TFastPadSearch(const TFastPadSearch&) = delete;
  TFastPadSearch& operator=(const TFastPadSearch&) = delete;

  void Search(TDeviceKindSet deviceKinds);
  void Wait();
  void StopSearch();
  // Every thread made has set its finished flag.
  bool Finished() const;
  // The serial family's search thread, null when none was made.
  TSmartSyncThread* SerialSearch() const;

  TOnPortAddNotification OnPortAdd;
  TOnDeviceFoundNotification OnDeviceFound;
  TOnProgressNotification OnProgress;
  TOnFinishNotification OnFinish;
  std::string InitialSettings;  // 8-bit, at most 255 characters
  bool EnableWintabDevices = false;
  bool EnableTabletPC = false;

 private:
  enum TSearchSlot { ssCom = 0, ssWintab = 1, ssHid = 2, ssPvPadCom = 3 };
  struct TSlotFamily {
    TSearchSlot Slot;
    TFamilyId Family;
  };
  // The digitizers search in the HID slot, the HID pads in the pad library's.
  static constexpr std::array<TSlotFamily, 4> kSearchFamilies{{{ssCom, TFamilyId::Serial},
                                                               {ssWintab, TFamilyId::Wintab},
                                                               {ssHid, TFamilyId::Digitizer},
                                                               {ssPvPadCom, TFamilyId::Hid}}};
  void Connect(TSmartSyncThread& thread, TSearchSlot slot);
  void DeviceFilter(const TDeviceParams& params, int32_t errorCode);
  void ProgressForwarder(TSearchSlot slot, int32_t max, int32_t position);
  void FinishCheck();

  const bool FSynchronizeCallback;
  const TSerialPortTypeSet FSerialPortTypes;
  // The families' own set when no globals are installed.
  std::unique_ptr<TDeviceFamilies> FOwnFamilies;
  // Each family's search thread in its slot (serial, Wintab, HID digitizers,
  // pad library); made, then started in slot order.
  std::array<std::unique_ptr<TSmartSyncThread>, 4> FThreads;
  std::array<std::atomic<int32_t>, 4> FProgress{}, FMaxProgress{};
  std::atomic<bool> FFinishReported{false};
};

}  // namespace pvpad
