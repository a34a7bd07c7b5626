#pragma once
// Binding of the pad-communication library (libpvPadCom.so), through which
// every USB HID pad is reached: loads it, binds its entry points by name and
// turns every failed call into an EPvException. The driver keeps one even
// when loading fails (unloaded: every call raises the not-loaded error).
//
// It holds no lock for the calls: they may come from any thread. Loading and
// unloading happen while no call runs; HID objects and handlers that use the
// library hold a TPvPadComUse, and unloading refuses while one is held.
#include <atomic>
#include <cstdint>
#include <string>

#include "bindings/PadLibraryBinding.h"

namespace pvpad {

using TDeviceHandle = uint32_t;
using PDeviceHandle = TDeviceHandle*;

// Methods of the driver: code and object, the object passed first.
struct TExternalOnDataReceivedHandler {
  void (*code)(void* object, uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_data,
               uint32_t p_dataLength) = nullptr;
  void* object = nullptr;
};
struct TExternalOnDeviceChangedHandler {
  void (*code)(void* object, uint32_t p_device) = nullptr;
  void* object = nullptr;
};

using TFPcRegisterLoggingCallBackProcedure = TExceptionHandle (*)(void (*p_code)(void*, const char16_t*),
                                                                void* p_data);
using TFPcDeviceEndPointReply = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId, uint32_t* reply);
using TFPcDeviceReply = TExceptionHandle (*)(uint32_t p_device, uint32_t* reply);
using TFPcDeviceValue = TExceptionHandle (*)(uint32_t p_device, uint32_t value);
using TFPcTransferIn = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_src,
                                            uint32_t p_srcLength, uint32_t* reply);
using TFPcTransferOut = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId, uint8_t* p_dst,
                                             uint32_t p_dstLength, uint32_t* reply);
using TFPcSetDataHandler = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId,
                                                decltype(TExternalOnDataReceivedHandler::code) p_code, void* p_data);
using TFPcDeviceEndPointValue = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId, uint32_t value);
using TFPcDeviceEndPoint = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId);
using TFPcSetDeviceHandler = TExceptionHandle (*)(decltype(TExternalOnDeviceChangedHandler::code) p_code,
                                                  void* p_data);
using TFPcNone = TExceptionHandle (*)();
using TFPcCodeText = TExceptionHandle (*)(uint32_t erorrCode, char16_t* t, uint32_t size, uint32_t* reply);
using TFPcDevice = TExceptionHandle (*)(uint32_t p_device);
// Our library's entry beyond the pad maker's 34, bound when present.
using TFAddVendorId = TExceptionHandle (*)(uint32_t p_vendorId);

// The library's error code for a device handle it does not know (a pad that
// went away keeps failing with it).
inline constexpr uint32_t kPvPadComInvalidDevice = 2;

class TPvPadCom final : public TPadLibraryBinding {
 public:
  static constexpr const char* kDefaultDllName = "libpvPadCom.so";

  // Unloaded: every wrapper raises the not-loaded error.
  TPvPadCom();
  // Loads the library at `path` with no log callback; throws when it cannot
  // be loaded (and then leaves nothing loaded).
  explicit TPvPadCom(const std::string& path);
  TPvPadCom(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName);
  // Loads kDefaultDllName from the folder of the driver's own module file.
  explicit TPvPadCom(TLoggingCallBackProcedure p_callBackProc);
  // Never throws; a library still in use stays mapped.
  ~TPvPadCom() override;

  const std::string& Path() const { return CurrentDllName(); }

  void Load(TLoggingCallBackProcedure p_callBackProc);
  // An empty name loads nothing. A missing entry raises and leaves the
  // library loaded with the entries bound so far.
  void Load(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName);
  // Nothing when none is loaded. Raises (and keeps the library) while a use
  // is held, or when the library's Deinitialize fails.
  void Unload() override;

  // Uses that keep the library loaded (HID objects, handlers, threads).
  void AddUse() { m_uses.fetch_add(1); }
  void ReleaseUse() { m_uses.fetch_sub(1); }
  int Uses() const { return m_uses.load(); }

  void RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure p_callBackProc);
  // SayHello to GetUsbVersion: the shared wrappers of the base.
  void SetUsedTransportProtocol(TDeviceHandle p_device, uint32_t p_newProtocol);
  uint32_t GetUsedTransportProtocol(TDeviceHandle p_device);
  uint32_t GetBytesToSend(TDeviceHandle p_device);
  uint32_t GetEndPointCount(TDeviceHandle p_device);
  uint32_t SetFeature(TDeviceHandle p_device, uint32_t p_endPointId, const uint8_t* p_src, uint32_t p_srcLength);
  uint32_t GetFeature(TDeviceHandle p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength);
  uint32_t WriteFile(TDeviceHandle p_device, uint32_t p_endPointId, const uint8_t* p_src, uint32_t p_srcLength);
  uint32_t ReadFile(TDeviceHandle p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength);
  void SetOnDataReceivedHandler(TDeviceHandle p_device, uint32_t p_endPointId,
                                TExternalOnDataReceivedHandler p_onDataReceivedHandler);
  void SetDataReceivingEnabled(TDeviceHandle p_device, uint32_t p_endPointId, bool p_enabled);
  uint32_t GetDataPacketsAvailable(TDeviceHandle p_device, uint32_t p_endPointId);
  void FlushDataPackets(TDeviceHandle p_device, uint32_t p_endPointId);
  void SetOnDeviceArrivedHandler(TExternalOnDeviceChangedHandler p_onDeviceArrived);
  void SetOnDeviceRemovedHandler(TExternalOnDeviceChangedHandler p_onDeviceRemoved);
  void TriggerOnDeviceArrivedEvents();
  std::u16string TranslateErrorCode(uint32_t errorCode);
  void LogDeviceStatistics(TDeviceHandle p_device);
  // Adds a USB vendor id to the library's enumeration; false when the loaded
  // library has no such entry.
  bool AddVendorId(uint32_t p_vendorId);

 private:
  void DropAfterFailedLoad() noexcept;
  std::atomic<int> m_uses{0};
  std::atomic<TFAddVendorId> m_addVendorId{nullptr};

  // The 17 entries after the shared ones, in binding order.
  TEntry<TFPcDeviceValue> m_tfSetUsedTransportProtocol{*this, "SetUsedTransportProtocol"};
  TEntry<TFPcDeviceReply> m_tfGetUsedTransportProtocol{*this, "GetUsedTransportProtocol"};
  TEntry<TFPcDeviceReply> m_tfGetBytesToSend{*this, "GetBytesToSend"};
  TEntry<TFPcDeviceReply> m_tfGetEndPointCount{*this, "GetEndPointCount"};
  TEntry<TFPcTransferIn> m_tfSetFeature{*this, "SetFeature"};
  TEntry<TFPcTransferOut> m_tfGetFeature{*this, "GetFeature"};
  TEntry<TFPcTransferIn> m_tfWriteFile{*this, "WriteFile"};
  TEntry<TFPcTransferOut> m_tfReadFile{*this, "ReadFile"};
  TEntry<TFPcSetDataHandler> m_tfSetOnDataReceivedHandler{*this, "SetOnDataReceivedHandler"};
  TEntry<TFPcDeviceEndPointValue> m_tfSetDataReceivingEnabled{*this, "SetDataReceivingEnabled"};
  TEntry<TFPcDeviceEndPointReply> m_tfGetDataPacketsAvailable{*this, "GetDataPacketsAvailable"};
  TEntry<TFPcDeviceEndPoint> m_tfFlushDataPackets{*this, "FlushDataPackets"};
  TEntry<TFPcSetDeviceHandler> m_tfSetOnDeviceArrivedHandler{*this, "SetOnDeviceArrivedHandler"};
  TEntry<TFPcSetDeviceHandler> m_tfSetOnDeviceRemovedHandler{*this, "SetOnDeviceRemovedHandler"};
  TEntry<TFPcNone> m_tfTriggerOnDeviceArrivedEvents{*this, "TriggerOnDeviceArrivedEvents"};
  TEntry<TFPcCodeText> m_tfTranslateErrorCode{*this, "TranslateErrorCode"};
  TEntry<TFPcDevice> m_tfLogDeviceStatistics{*this, "LogDeviceStatistics"};
};

// Holds a use of the library for as long as it lives.
class TPvPadComUse {
 public:
  explicit TPvPadComUse(TPvPadCom& padCom) : m_padCom(&padCom) { m_padCom->AddUse(); }
  ~TPvPadComUse() { m_padCom->ReleaseUse(); }
  TPvPadComUse(const TPvPadComUse&) = delete;
  TPvPadComUse& operator=(const TPvPadComUse&) = delete;

 private:
  TPvPadCom* m_padCom;
};

}  // namespace pvpad
