#include "bindings/VgUiDriver.h"

#include <limits>
#include <mutex>
#include <stdexcept>

#include "base/FileLog.h"
#include "platform/Paths.h"

namespace pvpad {

namespace {

// The library takes a plain procedure, so the method it stands for is kept
// process-wide. Calls run under the lock: once a new method is stored, no call
// of the old one is still running.
struct TKeptLogMethod {
  std::mutex lock;
  TLoggingCallBackProcedure method;
};

TKeptLogMethod& KeptLogMethod() {
  static TKeptLogMethod kept;
  return kept;
}

// Callers pass small numbers for "no method"; only a real address is called.
bool IsRealAddress(const void* code) { return reinterpret_cast<uintptr_t>(code) > 0xFFFF; }

void UiDriverLogProc(const char16_t* Text) {
  try {
    TKeptLogMethod& kept = KeptLogMethod();
    std::scoped_lock guard(kept.lock);
    if (IsRealAddress(reinterpret_cast<const void*>(kept.method.code))) kept.method.code(kept.method.object, Text);
  } catch (...) {
    // Called from the library's threads: nothing may escape.
  }
}

void StoreLogMethod(TLoggingCallBackProcedure method) {
  TKeptLogMethod& kept = KeptLogMethod();
  std::scoped_lock guard(kept.lock);
  kept.method = method;
}

uint32_t CheckedDataSize(std::size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) throw std::length_error("TVgUiDriver: data too large");
  return static_cast<uint32_t>(size);
}

}  // namespace

TVgUiDriver::TVgUiDriver() : TPadLibraryBinding("VGUIDEC_DLL_NOT_LOADED") {}

TVgUiDriver::TVgUiDriver(const std::string& path, TVgUiDriverLog& log) : TVgUiDriver(log.CallBack(), path) {}

TVgUiDriver::TVgUiDriver(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName) : TVgUiDriver() {
  try {
    Load(p_callBackProc, p_dllName);
  } catch (...) {
    DropAfterFailedLoad();
    throw;
  }
}

TVgUiDriver::TVgUiDriver(TLoggingCallBackProcedure p_callBackProc) : TVgUiDriver() {
  try {
    Load(p_callBackProc);
  } catch (...) {
    DropAfterFailedLoad();
    throw;
  }
}

TVgUiDriver::~TVgUiDriver() {
  UnloadForDestruction("TVgUiDriver.Destroy");
  DropAfterFailedLoad();
}

void TVgUiDriver::DropAfterFailedLoad() noexcept {
  if (!IsDllLoaded()) return;
  RemoveHandlers();
  ReleaseModule();
}

void TVgUiDriver::Load(TLoggingCallBackProcedure p_callBackProc) {
  Load(p_callBackProc, LibraryBesideModule(reinterpret_cast<const void*>(&UiDriverLogProc), kDefaultDllName));
}

void TVgUiDriver::Load(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName) {
  if (p_dllName.empty()) return;
  LoadModule(p_dllName);
  RegisterLoggingCallBackProcedure(p_callBackProc);
  CallInitialize();
}

void TVgUiDriver::Unload() {
  if (!IsDllLoaded()) return;
  CallDeinitialize();
  RemoveHandlers();
  UnloadModule();
}

void TVgUiDriver::RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure p_callBackProc) {
  auto function = RegisterLoggingEntry<TFRegisterLoggingCallBackProcedure>("RegisterLoggingCallBackProcedure");
  if (IsRealAddress(reinterpret_cast<const void*>(p_callBackProc.code))) {
    StoreLogMethod(p_callBackProc);
    CheckExceptionHandle(function(&UiDriverLogProc));
  } else {
    // The library stops calling first, then the method is forgotten.
    TExceptionHandle handle = function(nullptr);
    StoreLogMethod(p_callBackProc);
    CheckExceptionHandle(handle);
  }
}

void TVgUiDriver::RemoveHandlers() noexcept {
  try {
    RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure{});
  } catch (...) {
  }
}

void TVgUiDriver::TriggerOnDeviceArrivedEvents() {
  Call(m_tfTriggerOnDeviceArrivedEvents);
}

std::u16string TVgUiDriver::TranslateErrorCode(uint32_t errorCode) {
  return CallForText(m_tfTranslateErrorCode, errorCode);
}

void TVgUiDriver::LogDeviceStatistics(uint32_t p_device) {
  Call(m_tfLogDeviceStatistics, p_device);
}

uint32_t TVgUiDriver::GetDialogDriverCount() {
  return CallForReply(m_tfGetDialogDriverCount);
}

TDialogDriverHandle TVgUiDriver::EnumerateDialogDriversStart() {
  return CallForReply<TDialogDriverHandle>(m_tfEnummerateDialogDriversStart);
}

TDialogDriverHandle TVgUiDriver::EnumerateDialogDriversNext() {
  return CallForReply<TDialogDriverHandle>(m_tfEnummerateDialogDriversNext);
}

TDialogDriverHandle TVgUiDriver::CreateDialogDriver() {
  return CallForReply<TDialogDriverHandle>(m_tfCreateDialogDriver);
}

void TVgUiDriver::DriverSetConfiguration(TDialogDriverHandle driver, const std::u16string& dialogDriverConfigurationXml) {
  Call(m_tfDriverSetConfiguration, driver, dialogDriverConfigurationXml.c_str());
}

uint32_t TVgUiDriver::DriverGetDialogId(TDialogDriverHandle driver, const std::u16string& dialogName) {
  return CallForReply(m_tfDriverGetDialogId, driver, dialogName.c_str());
}

uint64_t TVgUiDriver::DriverGetVariableId(TDialogDriverHandle driver, const std::u16string& variableName) {
  return CallForReply<uint64_t>(m_tfDriverGetVariableId, driver, variableName.c_str());
}

uint32_t TVgUiDriver::DialogGetStateIdByName(TDialogDriverHandle driver, uint32_t dialogId,
                                             const std::u16string& stateName) {
  return CallForReply(m_tfDialogGetStateIdByName, driver, dialogId, stateName.c_str());
}

uint32_t TVgUiDriver::DialogGetStateIdByType(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateType) {
  return CallForReply(m_tfDialogGetStateIdByType, driver, dialogId, stateType);
}

uint32_t TVgUiDriver::DialogGetCurrentState(TDialogDriverHandle driver, uint32_t dialogId) {
  return CallForReply(m_tfDialogGetCurrentState, driver, dialogId);
}

void TVgUiDriver::DialogSetCurrentState(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId) {
  Call(m_tfDialogSetCurrentState, driver, dialogId, stateId);
}

uint64_t TVgUiDriver::DialogGetVariableId(TDialogDriverHandle driver, uint32_t dialogId,
                                          const std::u16string& variableName) {
  return CallForReply<uint64_t>(m_tfDialogGetVariableId, driver, dialogId, variableName.c_str());
}

uint64_t TVgUiDriver::StateGetVariableId(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId,
                                         const std::u16string& variableName) {
  return CallForReply<uint64_t>(m_tfStateGetVariableId, driver, dialogId, stateId, variableName.c_str());
}

std::u16string TVgUiDriver::VariableGetValue(TDialogDriverHandle driver, uint64_t variableId) {
  return CallForText(m_tfVariableGetValue, driver, variableId);
}

void TVgUiDriver::VariableSetValue(TDialogDriverHandle driver, uint64_t variableId, const std::u16string& value) {
  Call(m_tfVariableSetValue, driver, variableId, value.c_str());
}

void TVgUiDriver::VariableSetValueRaw(TDialogDriverHandle driver, uint64_t variableId,
                                      std::span<const uint8_t> data) {
  // Bound before the size is checked: an unbound entry reports that first.
  auto function = CheckFunctionLoaded(m_tfVariableSetValueRaw);
  CheckExceptionHandle(function(driver, variableId, data.data(), CheckedDataSize(data.size())));
}

}  // namespace pvpad
