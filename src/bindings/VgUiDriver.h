#pragma once
// Binding of the on-pad dialog library (libvgUiDriver.so): loads it, binds its
// entry points by name and turns every failed call into an EPvException.
// It holds no lock: calls may come from any thread, loading and unloading
// happen while no call is running (start-up and shut-down).
#include <cstdint>
#include <span>
#include <string>

#include "bindings/PadLibraryBinding.h"
#include "bindings/VgUiDriverLog.h"

namespace pvpad {

using TDialogDriverHandle = uint32_t;
using PDialogDriverHandle = TDialogDriverHandle*;

// The library's log callback: a plain procedure taking one zero-terminated UTF-16 line.
using TUiDriverLogProc = void (*)(const char16_t* Text);

using TFRegisterLoggingCallBackProcedure = TExceptionHandle (*)(TUiDriverLogProc p_code);
using TFSayHello = TExceptionHandle (*)(const char16_t* p_someText, char16_t* resultText, uint32_t resultTextSize,
                                        uint32_t* reply);
using TFGetDeviceCount = TExceptionHandle (*)(uint32_t* reply);
using TFEnumerateDevicesStart = TExceptionHandle (*)(uint32_t* reply);
using TFEnumerateDevicesNext = TExceptionHandle (*)(uint32_t* reply);
using TFGetSerialNumber = TExceptionHandle (*)(uint32_t p_device, char16_t* resultText, uint32_t resultTextSize,
                                               uint32_t* reply);
using TFGetProductId = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId, uint32_t* reply);
using TFGetProductName = TExceptionHandle (*)(uint32_t p_device, uint32_t p_endPointId, char16_t* resultText,
                                              uint32_t resultTextSize, uint32_t* reply);
using TFGetVendorId = TExceptionHandle (*)(uint32_t p_device, uint32_t* reply);
using TFGetVendorName = TExceptionHandle (*)(uint32_t p_device, char16_t* resultText, uint32_t resultTextSize,
                                             uint32_t* reply);
using TFGetUsbVersion = TExceptionHandle (*)(uint32_t p_device, uint32_t* reply);
using TFTriggerOnDeviceArrivedEvents = TExceptionHandle (*)();
using TFTranslateErrorCode = TExceptionHandle (*)(uint32_t erorrCode, char16_t* resultText, uint32_t resultTextSize,
                                                  uint32_t* reply);
using TFLogDeviceStatistics = TExceptionHandle (*)(uint32_t p_device);
using TFGetDialogDriverCount = TExceptionHandle (*)(uint32_t* reply);
using TFEnummerateDialogDriversStart = TExceptionHandle (*)(PDialogDriverHandle reply);
using TFEnummerateDialogDriversNext = TExceptionHandle (*)(PDialogDriverHandle reply);
using TFCreateDialogDriver = TExceptionHandle (*)(PDialogDriverHandle reply);
using TFDriverSetConfiguration = TExceptionHandle (*)(TDialogDriverHandle driver,
                                                      const char16_t* dialogDriverConfigurationXml);
using TFDriverGetDialogId = TExceptionHandle (*)(TDialogDriverHandle driver, const char16_t* dialogName,
                                                 uint32_t* reply);
using TFDriverGetVariableId = TExceptionHandle (*)(TDialogDriverHandle driver, const char16_t* variableName,
                                                   uint64_t* variableId);
using TFDialogGetStateIdByName = TExceptionHandle (*)(TDialogDriverHandle driver, uint32_t dialogId,
                                                      const char16_t* stateName, uint32_t* reply);
using TFDialogGetStateIdByType = TExceptionHandle (*)(TDialogDriverHandle driver, uint32_t dialogId,
                                                      uint32_t stateType, uint32_t* reply);
using TFDialogGetCurrentState = TExceptionHandle (*)(TDialogDriverHandle driver, uint32_t dialogId, uint32_t* reply);
using TFDialogSetCurrentState = TExceptionHandle (*)(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId);
using TFDialogGetVariableId = TExceptionHandle (*)(TDialogDriverHandle driver, uint32_t dialogId,
                                                   const char16_t* variableName, uint64_t* variableId);
using TFStateGetVariableId = TExceptionHandle (*)(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId,
                                                  const char16_t* variableName, uint64_t* variableId);
using TFVariableGetValue = TExceptionHandle (*)(TDialogDriverHandle driver, uint64_t variableId, char16_t* resultText,
                                                uint32_t resultTextSize, uint32_t* reply);
using TFVariableSetValue = TExceptionHandle (*)(TDialogDriverHandle driver, uint64_t variableId,
                                                const char16_t* value);
using TFVariableSetValueRaw = TExceptionHandle (*)(TDialogDriverHandle driver, uint64_t variableId,
                                                   const uint8_t* data, uint32_t dataSize);

class TVgUiDriver final : public TPadLibraryBinding {
 public:
  // The library's file name beside the driver.
  static constexpr const char* kDefaultDllName = "libvgUiDriver.so";
  // State type of the running state that the dialog runner switches to.
  static constexpr uint32_t ST_RUNNING = 3;

  // Unloaded.
  TVgUiDriver();
  // Loads the library at `path` with `log` as its log sink; throws on failure
  // (and then leaves nothing loaded). An empty path loads nothing.
  TVgUiDriver(const std::string& path, TVgUiDriverLog& log);
  TVgUiDriver(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName);
  // Loads kDefaultDllName from the folder of the driver's own module file.
  explicit TVgUiDriver(TLoggingCallBackProcedure p_callBackProc);
  ~TVgUiDriver() override;

  void Load(TLoggingCallBackProcedure p_callBackProc);
  // Unloads what is loaded, loads the file, binds every entry, registers the
  // log callback and initialises the library. An empty name loads nothing.
  void Load(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName);
  // Deinitialises (its failure leaves the library loaded and propagates),
  // removes the log callback and frees the library. Nothing when none is loaded.
  void Unload() override;

  // The library takes a plain procedure, so the method is kept process-wide
  // (the last registration of any binding wins). A null method, or a code
  // below 0x10000, removes the callback; once this returns the old method is
  // no longer called.
  void RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure p_callBackProc);
  // For process detach, where the library stays loaded but the log sink goes:
  // removes the log callback and never raises.
  void RemoveHandlers() noexcept;

  std::u16string SayHello(const std::u16string& p_someText);
  uint32_t GetDeviceCount();
  uint32_t EnumerateDevicesStart();
  uint32_t EnumerateDevicesNext();
  std::u16string GetSerialNumber(uint32_t p_device);
  uint32_t GetProductId(uint32_t p_device, uint32_t p_endPointId);
  std::u16string GetProductName(uint32_t p_device, uint32_t p_endPointId);
  uint32_t GetVendorId(uint32_t p_device);
  std::u16string GetVendorName(uint32_t p_device);
  uint32_t GetUsbVersion(uint32_t p_device);
  // Never bound: always raises the not-bound error.
  void TriggerOnDeviceArrivedEvents();
  std::u16string TranslateErrorCode(uint32_t errorCode);
  void LogDeviceStatistics(uint32_t p_device);
  uint32_t GetDialogDriverCount();
  TDialogDriverHandle EnumerateDialogDriversStart();
  TDialogDriverHandle EnumerateDialogDriversNext();
  TDialogDriverHandle CreateDialogDriver();
  void DriverSetConfiguration(TDialogDriverHandle driver, const std::u16string& dialogDriverConfigurationXml);
  uint32_t DriverGetDialogId(TDialogDriverHandle driver, const std::u16string& dialogName);
  uint64_t DriverGetVariableId(TDialogDriverHandle driver, const std::u16string& variableName);
  uint32_t DialogGetStateIdByName(TDialogDriverHandle driver, uint32_t dialogId, const std::u16string& stateName);
  uint32_t DialogGetStateIdByType(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateType);
  uint32_t DialogGetCurrentState(TDialogDriverHandle driver, uint32_t dialogId);
  void DialogSetCurrentState(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId);
  uint64_t DialogGetVariableId(TDialogDriverHandle driver, uint32_t dialogId, const std::u16string& variableName);
  uint64_t StateGetVariableId(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId,
                              const std::u16string& variableName);
  std::u16string VariableGetValue(TDialogDriverHandle driver, uint64_t variableId);
  void VariableSetValue(TDialogDriverHandle driver, uint64_t variableId, const std::u16string& value);
  void VariableSetValueRaw(TDialogDriverHandle driver, uint64_t variableId, std::span<const uint8_t> data);

 private:
  // Frees a library whose load failed half-way, without raising.
  void DropAfterFailedLoad() noexcept;
  // Initialize succeeded and Deinitialize has not yet.

  // In the library's binding order; TriggerOnDeviceArrivedEvents is never bound.
  TEntry<TFRegisterLoggingCallBackProcedure> m_tfRegisterLoggingCallBackProcedure{
      *this, "RegisterLoggingCallBackProcedure"};
  TEntry<TFSayHello> m_tfSayHello{*this, "SayHello"};
  TEntry<TFGetDeviceCount> m_tfGetDeviceCount{*this, "GetDeviceCount"};
  TEntry<TFEnumerateDevicesStart> m_tfEnumerateDevicesStart{*this, "EnumerateDevicesStart"};
  TEntry<TFEnumerateDevicesNext> m_tfEnumerateDevicesNext{*this, "EnumerateDevicesNext"};
  TEntry<TFGetSerialNumber> m_tfGetSerialNumber{*this, "GetSerialNumber"};
  TEntry<TFGetProductId> m_tfGetProductId{*this, "GetProductId"};
  TEntry<TFGetProductName> m_tfGetProductName{*this, "GetProductName"};
  TEntry<TFGetVendorId> m_tfGetVendorId{*this, "GetVendorId"};
  TEntry<TFGetVendorName> m_tfGetVendorName{*this, "GetVendorName"};
  TEntry<TFGetUsbVersion> m_tfGetUsbVersion{*this, "GetUsbVersion"};
  TEntry<TFTriggerOnDeviceArrivedEvents> m_tfTriggerOnDeviceArrivedEvents{*this, "TriggerOnDeviceArrivedEvents",
                                                                          false};
  TEntry<TFTranslateErrorCode> m_tfTranslateErrorCode{*this, "TranslateErrorCode"};
  TEntry<TFLogDeviceStatistics> m_tfLogDeviceStatistics{*this, "LogDeviceStatistics"};
  TEntry<TFGetDialogDriverCount> m_tfGetDialogDriverCount{*this, "GetDialogDriverCount"};
  TEntry<TFEnummerateDialogDriversStart> m_tfEnummerateDialogDriversStart{*this, "EnumerateDialogDriversStart"};
  TEntry<TFEnummerateDialogDriversNext> m_tfEnummerateDialogDriversNext{*this, "EnumerateDialogDriversNext"};
  TEntry<TFCreateDialogDriver> m_tfCreateDialogDriver{*this, "CreateDialogDriver"};
  TEntry<TFDriverSetConfiguration> m_tfDriverSetConfiguration{*this, "DriverSetConfiguration"};
  TEntry<TFDriverGetDialogId> m_tfDriverGetDialogId{*this, "DriverGetDialogId"};
  TEntry<TFDriverGetVariableId> m_tfDriverGetVariableId{*this, "DriverGetVariableId"};
  TEntry<TFDialogGetStateIdByName> m_tfDialogGetStateIdByName{*this, "DialogGetStateIdByName"};
  TEntry<TFDialogGetStateIdByType> m_tfDialogGetStateIdByType{*this, "DialogGetStateIdByType"};
  TEntry<TFDialogGetCurrentState> m_tfDialogGetCurrentState{*this, "DialogGetCurrentState"};
  TEntry<TFDialogSetCurrentState> m_tfDialogSetCurrentState{*this, "DialogSetCurrentState"};
  TEntry<TFDialogGetVariableId> m_tfDialogGetVariableId{*this, "DialogGetVariableId"};
  TEntry<TFStateGetVariableId> m_tfStateGetVariableId{*this, "StateGetVariableId"};
  TEntry<TFVariableGetValue> m_tfVariableGetValue{*this, "VariableGetValue"};
  TEntry<TFVariableSetValue> m_tfVariableSetValue{*this, "VariableSetValue"};
  TEntry<TFVariableSetValueRaw> m_tfVariableSetValueRaw{*this, "VariableSetValueRaw"};
};

}  // namespace pvpad
