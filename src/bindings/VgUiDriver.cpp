/*
 * Wraps the dialog library's entry points. Each wrapper fetches its bound entry with
 * CheckFunctionLoaded, calls it, and passes the returned handle to CheckExceptionHandle; text
 * results come back through CallForText. The library only takes a plain procedure, so the log
 * method lives in one process-wide slot behind a mutex, and UiDriverLogProc forwards each line to
 * it. Load maps the module, registers the log callback and then initialises; Unload deinitialises,
 * removes the callback and unmaps, in that order. A constructor whose load fails releases the
 * half-loaded module before rethrowing.
 */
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
  // Held both while a line is forwarded and while the method is replaced, so replacing it waits
  // for any running forward to end.
  std::mutex lock;
  // A default-constructed method has a null code, which IsRealAddress rejects, so nothing is
  // called until a real method is stored.
  TLoggingCallBackProcedure method;
};

// A function-local static is built on first use with thread-safe initialisation, so early log
// calls from the library's threads find it ready.
TKeptLogMethod& KeptLogMethod() {
  static TKeptLogMethod kept;
  return kept;
}

// Callers pass small numbers for "no method"; only a real address is called.
bool IsRealAddress(const void* code) { return reinterpret_cast<uintptr_t>(code) > 0xFFFF; }

// The kept method must not store a new method from inside this call: std::mutex is not recursive,
// and StoreLogMethod would block on the lock held here.
void UiDriverLogProc(const char16_t* Text) {
  try {
    TKeptLogMethod& kept = KeptLogMethod();
    std::scoped_lock guard(kept.lock);
    // For example, a code of 0x1234 is skipped without a call, while any code above 0xFFFF is
    // called with its object and the library's text.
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

// Sizes above 4294967295 raise instead of being cut down: a span of exactly 2^32 bytes would
// otherwise reach the library as size 0.
uint32_t CheckedDataSize(std::size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) throw std::length_error("TVgUiDriver: data too large");
  return static_cast<uint32_t>(size);
}

}  // namespace

// The string given to the base is the not-loaded error that every wrapper raises until a library
// is loaded.
TVgUiDriver::TVgUiDriver() : TPadLibraryBinding("VGUIDEC_DLL_NOT_LOADED") {}

// The sink's CallBack() supplies the log method, and the loading constructor below does the rest.
TVgUiDriver::TVgUiDriver(const std::string& path, TVgUiDriverLog& log) : TVgUiDriver(log.CallBack(), path) {}

// The default constructor runs first so the base and every entry exist. If Load throws, whatever
// it left mapped is released before the exception propagates.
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

// If the library is still loaded after UnloadForDestruction, DropAfterFailedLoad removes the log
// callback and releases the module without raising.
TVgUiDriver::~TVgUiDriver() {
  UnloadForDestruction("TVgUiDriver.Destroy");
  DropAfterFailedLoad();
}

// Deinitialize is not called here. The log callback is removed before the module is released, so
// the library stops calling UiDriverLogProc before its code is gone.
void TVgUiDriver::DropAfterFailedLoad() noexcept {
  if (!IsDllLoaded()) return;
  RemoveHandlers();
  ReleaseModule();
}

// The address of UiDriverLogProc locates this driver's own module file, and the default name is
// resolved in that file's folder.
void TVgUiDriver::Load(TLoggingCallBackProcedure p_callBackProc) {
  Load(p_callBackProc, LibraryBesideModule(reinterpret_cast<const void*>(&UiDriverLogProc), kDefaultDllName));
}

// The callback is registered before Initialize, so lines the library logs while initialising
// already reach the method. If any step raises, the steps after it are skipped.
void TVgUiDriver::Load(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName) {
  if (p_dllName.empty()) return;
  LoadModule(p_dllName);
  RegisterLoggingCallBackProcedure(p_callBackProc);
  CallInitialize();
}

// If CallDeinitialize raises, the callback stays registered and the module stays mapped.
void TVgUiDriver::Unload() {
  if (!IsDllLoaded()) return;
  CallDeinitialize();
  RemoveHandlers();
  UnloadModule();
}

// The entry is checked before anything is stored, so a missing entry leaves the kept method
// unchanged.
void TVgUiDriver::RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure p_callBackProc) {
  TFRegisterLoggingCallBackProcedure function = CheckFunctionLoaded(m_tfRegisterLoggingCallBackProcedure);
  // The method is stored before the library receives the procedure, so the first forwarded line
  // already finds it. If registration then fails, the new method stays stored.
  if (IsRealAddress(reinterpret_cast<const void*>(p_callBackProc.code))) {
    StoreLogMethod(p_callBackProc);
    CheckExceptionHandle(function(&UiDriverLogProc));
  } else {
    // The library stops calling first, then the method is forgotten.
    TExceptionHandle handle = function(nullptr);
    // The method is forgotten only after the library has been told to stop, even when that call
    // reported a failure; the failure is raised afterwards.
    StoreLogMethod(p_callBackProc);
    CheckExceptionHandle(handle);
  }
}

// Any error is swallowed, including an unbound entry when no library is loaded.
void TVgUiDriver::RemoveHandlers() noexcept {
  try {
    RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure{});
  } catch (...) {
  }
}

std::u16string TVgUiDriver::SayHello(const std::u16string& p_someText) {
  TFSayHello function = CheckFunctionLoaded(m_tfSayHello);
  // The lambda captures by reference; CallForText supplies the buffer and its size, and
  // p_someText's c_str pointer stays valid for the whole call.
  return CallForText([&](char16_t* text, uint32_t size, uint32_t* reply) {
    return function(p_someText.c_str(), text, size, reply);
  });
}

// The value wrappers share one pattern: reply starts at 0, the entry fills it, and a failed handle
// raises before the value is returned.
uint32_t TVgUiDriver::GetDeviceCount() {
  TFGetDeviceCount function = CheckFunctionLoaded(m_tfGetDeviceCount);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

uint32_t TVgUiDriver::EnumerateDevicesStart() {
  TFEnumerateDevicesStart function = CheckFunctionLoaded(m_tfEnumerateDevicesStart);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

uint32_t TVgUiDriver::EnumerateDevicesNext() {
  TFEnumerateDevicesNext function = CheckFunctionLoaded(m_tfEnumerateDevicesNext);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

// The text wrappers follow one pattern: the parameters go into the lambda, and CallForText owns
// the buffer and the conversion to std::u16string.
std::u16string TVgUiDriver::GetSerialNumber(uint32_t p_device) {
  TFGetSerialNumber function = CheckFunctionLoaded(m_tfGetSerialNumber);
  return CallForText(
      [&](char16_t* text, uint32_t size, uint32_t* reply) { return function(p_device, text, size, reply); });
}

uint32_t TVgUiDriver::GetProductId(uint32_t p_device, uint32_t p_endPointId) {
  TFGetProductId function = CheckFunctionLoaded(m_tfGetProductId);
  uint32_t reply = 0;
  CheckExceptionHandle(function(p_device, p_endPointId, &reply));
  return reply;
}

std::u16string TVgUiDriver::GetProductName(uint32_t p_device, uint32_t p_endPointId) {
  TFGetProductName function = CheckFunctionLoaded(m_tfGetProductName);
  return CallForText([&](char16_t* text, uint32_t size, uint32_t* reply) {
    return function(p_device, p_endPointId, text, size, reply);
  });
}

uint32_t TVgUiDriver::GetVendorId(uint32_t p_device) {
  TFGetVendorId function = CheckFunctionLoaded(m_tfGetVendorId);
  uint32_t reply = 0;
  CheckExceptionHandle(function(p_device, &reply));
  return reply;
}

std::u16string TVgUiDriver::GetVendorName(uint32_t p_device) {
  TFGetVendorName function = CheckFunctionLoaded(m_tfGetVendorName);
  return CallForText(
      [&](char16_t* text, uint32_t size, uint32_t* reply) { return function(p_device, text, size, reply); });
}

uint32_t TVgUiDriver::GetUsbVersion(uint32_t p_device) {
  TFGetUsbVersion function = CheckFunctionLoaded(m_tfGetUsbVersion);
  uint32_t reply = 0;
  CheckExceptionHandle(function(p_device, &reply));
  return reply;
}

void TVgUiDriver::TriggerOnDeviceArrivedEvents() {
  TFTriggerOnDeviceArrivedEvents function = CheckFunctionLoaded(m_tfTriggerOnDeviceArrivedEvents);
  CheckExceptionHandle(function());
}

std::u16string TVgUiDriver::TranslateErrorCode(uint32_t errorCode) {
  TFTranslateErrorCode function = CheckFunctionLoaded(m_tfTranslateErrorCode);
  return CallForText(
      [&](char16_t* text, uint32_t size, uint32_t* reply) { return function(errorCode, text, size, reply); });
}

void TVgUiDriver::LogDeviceStatistics(uint32_t p_device) {
  TFLogDeviceStatistics function = CheckFunctionLoaded(m_tfLogDeviceStatistics);
  CheckExceptionHandle(function(p_device));
}

uint32_t TVgUiDriver::GetDialogDriverCount() {
  TFGetDialogDriverCount function = CheckFunctionLoaded(m_tfGetDialogDriverCount);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

TDialogDriverHandle TVgUiDriver::EnumerateDialogDriversStart() {
  // The type name keeps its double m, but the entry is bound by the string
  // "EnumerateDialogDriversStart".
  TFEnummerateDialogDriversStart function = CheckFunctionLoaded(m_tfEnummerateDialogDriversStart);
  TDialogDriverHandle reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

TDialogDriverHandle TVgUiDriver::EnumerateDialogDriversNext() {
  TFEnummerateDialogDriversNext function = CheckFunctionLoaded(m_tfEnummerateDialogDriversNext);
  TDialogDriverHandle reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

TDialogDriverHandle TVgUiDriver::CreateDialogDriver() {
  TFCreateDialogDriver function = CheckFunctionLoaded(m_tfCreateDialogDriver);
  TDialogDriverHandle reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}

// The zero-terminated UTF-16 pointer is valid only for the duration of this call.
void TVgUiDriver::DriverSetConfiguration(TDialogDriverHandle driver, const std::u16string& dialogDriverConfigurationXml) {
  TFDriverSetConfiguration function = CheckFunctionLoaded(m_tfDriverSetConfiguration);
  CheckExceptionHandle(function(driver, dialogDriverConfigurationXml.c_str()));
}

uint32_t TVgUiDriver::DriverGetDialogId(TDialogDriverHandle driver, const std::u16string& dialogName) {
  TFDriverGetDialogId function = CheckFunctionLoaded(m_tfDriverGetDialogId);
  uint32_t reply = 0;
  CheckExceptionHandle(function(driver, dialogName.c_str(), &reply));
  return reply;
}

// Variable ids are 64-bit, while dialog and state ids are 32-bit.
uint64_t TVgUiDriver::DriverGetVariableId(TDialogDriverHandle driver, const std::u16string& variableName) {
  TFDriverGetVariableId function = CheckFunctionLoaded(m_tfDriverGetVariableId);
  uint64_t variableId = 0;
  CheckExceptionHandle(function(driver, variableName.c_str(), &variableId));
  return variableId;
}

uint32_t TVgUiDriver::DialogGetStateIdByName(TDialogDriverHandle driver, uint32_t dialogId,
                                             const std::u16string& stateName) {
  TFDialogGetStateIdByName function = CheckFunctionLoaded(m_tfDialogGetStateIdByName);
  uint32_t reply = 0;
  CheckExceptionHandle(function(driver, dialogId, stateName.c_str(), &reply));
  return reply;
}

// stateType is a type code, not a state id; for example, ST_RUNNING (3) asks for the id of the
// dialog's running state.
uint32_t TVgUiDriver::DialogGetStateIdByType(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateType) {
  TFDialogGetStateIdByType function = CheckFunctionLoaded(m_tfDialogGetStateIdByType);
  uint32_t reply = 0;
  CheckExceptionHandle(function(driver, dialogId, stateType, &reply));
  return reply;
}

uint32_t TVgUiDriver::DialogGetCurrentState(TDialogDriverHandle driver, uint32_t dialogId) {
  TFDialogGetCurrentState function = CheckFunctionLoaded(m_tfDialogGetCurrentState);
  uint32_t reply = 0;
  CheckExceptionHandle(function(driver, dialogId, &reply));
  return reply;
}

// stateId is an id returned by one of the two DialogGetStateIdBy lookups.
void TVgUiDriver::DialogSetCurrentState(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId) {
  TFDialogSetCurrentState function = CheckFunctionLoaded(m_tfDialogSetCurrentState);
  CheckExceptionHandle(function(driver, dialogId, stateId));
}

uint64_t TVgUiDriver::DialogGetVariableId(TDialogDriverHandle driver, uint32_t dialogId,
                                          const std::u16string& variableName) {
  TFDialogGetVariableId function = CheckFunctionLoaded(m_tfDialogGetVariableId);
  uint64_t variableId = 0;
  CheckExceptionHandle(function(driver, dialogId, variableName.c_str(), &variableId));
  return variableId;
}

uint64_t TVgUiDriver::StateGetVariableId(TDialogDriverHandle driver, uint32_t dialogId, uint32_t stateId,
                                         const std::u16string& variableName) {
  TFStateGetVariableId function = CheckFunctionLoaded(m_tfStateGetVariableId);
  uint64_t variableId = 0;
  CheckExceptionHandle(function(driver, dialogId, stateId, variableName.c_str(), &variableId));
  return variableId;
}

// The same driver and variableId pair is used by VariableSetValue and VariableSetValueRaw below.
std::u16string TVgUiDriver::VariableGetValue(TDialogDriverHandle driver, uint64_t variableId) {
  TFVariableGetValue function = CheckFunctionLoaded(m_tfVariableGetValue);
  return CallForText(
      [&](char16_t* text, uint32_t size, uint32_t* reply) { return function(driver, variableId, text, size, reply); });
}

void TVgUiDriver::VariableSetValue(TDialogDriverHandle driver, uint64_t variableId, const std::u16string& value) {
  TFVariableSetValue function = CheckFunctionLoaded(m_tfVariableSetValue);
  CheckExceptionHandle(function(driver, variableId, value.c_str()));
}

void TVgUiDriver::VariableSetValueRaw(TDialogDriverHandle driver, uint64_t variableId,
                                      std::span<const uint8_t> data) {
  TFVariableSetValueRaw function = CheckFunctionLoaded(m_tfVariableSetValueRaw);
  // The size is checked before the entry is called, so an oversized span raises without reaching
  // the library. An empty span passes size 0.
  CheckExceptionHandle(function(driver, variableId, data.data(), CheckedDataSize(data.size())));
}

}  // namespace pvpad
