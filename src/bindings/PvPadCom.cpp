/*
 * Binds the pad-communication library: constructors load it and release it again if loading fails,
 * and the destructor unloads it. Loading opens the file, resolves the table entries, fetches the
 * optional AddVendorId directly, registers the log callback and calls Initialize. Unloading runs
 * the same steps in reverse. It refuses while Uses() reports users, and it leaves the module
 * mapped if Deinitialize fails. Every device call resolves its slot, calls it and turns the
 * returned handle into an exception. A text result goes through CallForText and a number through
 * the reply out-parameter.
 */
#include "bindings/PvPadCom.h"

#include <stdexcept>

#include "base/FileLog.h"
#include "platform/Paths.h"

namespace pvpad {

namespace {

// A module-local function, to find this library's own file.
void ModuleAnchor() {}

}  // namespace

// Loads nothing: the other constructors delegate here and then load.
TPvPadCom::TPvPadCom() : TPadLibraryBinding("PVPCEC_DLL_NOT_LOADED") {}

TPvPadCom::TPvPadCom(const std::string& path) : TPvPadCom(TLoggingCallBackProcedure{}, path) {
  // An empty name would leave nothing loaded; start-up treats that as a failure.
  if (path.empty()) throw std::runtime_error("dll not found: ");
}

TPvPadCom::TPvPadCom(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName) : TPvPadCom() {
  try {
    Load(p_callBackProc, p_dllName);
  } catch (...) {
    // A load that failed after the module opened would otherwise leave it open with some slots
    // bound.
    DropAfterFailedLoad();
    throw;
  }
}

TPvPadCom::TPvPadCom(TLoggingCallBackProcedure p_callBackProc) : TPvPadCom() {
  try {
    Load(p_callBackProc);
  } catch (...) {
    DropAfterFailedLoad();
    throw;
  }
}

TPvPadCom::~TPvPadCom() {
  // Unload can refuse, for example while users remain or when Deinitialize fails. The refusal is
  // only logged, and DropAfterFailedLoad then releases what is left.
  UnloadForDestruction("TPvPadCom.Destroy");
  // In use or refusing to shut down: its threads may still run, so it stays mapped.
  DropAfterFailedLoad();
}

void TPvPadCom::DropAfterFailedLoad() noexcept {
  if (!IsDllLoaded()) return;
  // Cleared before ReleaseModule so AddVendorId returns false rather than call into a released
  // module.
  m_addVendorId = nullptr;
  ReleaseModule();
}

void TPvPadCom::Load(TLoggingCallBackProcedure p_callBackProc) {
  Load(p_callBackProc, LibraryBesideModule(reinterpret_cast<const void*>(&ModuleAnchor), kDefaultDllName));
}

void TPvPadCom::Load(TLoggingCallBackProcedure p_callBackProc, const std::string& p_dllName) {
  // An empty name leaves the binding unloaded without an error; the path constructor turns that
  // into one.
  if (p_dllName.empty()) return;
  LoadModule(p_dllName);
  // Fetched outside the slot table, so a library without AddVendorId still loads; the address is
  // then null.
  m_addVendorId = reinterpret_cast<TFAddVendorId>(ResolveFunction("AddVendorId"));
  RegisterLoggingCallBackProcedure(p_callBackProc);
  CallInitialize();
}

void TPvPadCom::Unload() {
  if (!IsDllLoaded()) return;
  // Nothing is changed before this check, so a refused Unload leaves the binding fully working.
  if (Uses() > 0) {
    throw std::runtime_error("TPvPadCom.Unload: library in use by " + std::to_string(Uses()) + " objects");
  }
  try {
    // Clearing the device handlers and the log callback is best effort: their failures are
    // ignored.
    SetOnDeviceArrivedHandler(TExternalOnDeviceChangedHandler{});
  } catch (...) {
  }
  try {
    SetOnDeviceRemovedHandler(TExternalOnDeviceChangedHandler{});
  } catch (...) {
  }
  // Not wrapped: if Deinitialize fails, the throw leaves the module loaded and still initialised
  // for ReleaseModule to abandon.
  CallDeinitialize();
  try {
    RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure{});
  } catch (...) {
  }
  m_addVendorId = nullptr;
  UnloadModule();
}

void TPvPadCom::RegisterLoggingCallBackProcedure(TLoggingCallBackProcedure p_callBackProc) {
  // The not-bound error carries this explicit label instead of the slot's own name.
  auto function = CheckFunctionLoaded(m_tfRegisterLoggingCallBackProcedure, "RegisterLoggingcallBackProcedure");
  // The object is passed only with a code, so an empty procedure unregisters with two nulls.
  CheckExceptionHandle(function(p_callBackProc.code, p_callBackProc.code ? p_callBackProc.object : nullptr));
}

std::u16string TPvPadCom::SayHello(const std::u16string& p_someText) {
  auto function = CheckFunctionLoaded(m_tfSayHello);
  return CallForText([&](char16_t* t, uint32_t size, uint32_t* reply) {
    return function(p_someText.c_str(), t, size, reply);
  });
}

// Appends &reply after the given arguments and returns the reply. It declares locals, so it can be
// used only once per function body.
#define PVPC_REPLY(entry, ...)                        \
  auto function = CheckFunctionLoaded(entry);         \
  uint32_t reply = 0;                                 \
  CheckExceptionHandle(function(__VA_ARGS__, &reply)); \
  return reply

// Written out, because the macro with no arguments would expand to function(, &reply).
uint32_t TPvPadCom::GetDeviceCount() {
  auto function = CheckFunctionLoaded(m_tfGetDeviceCount);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}
TDeviceHandle TPvPadCom::EnumerateDevicesStart() {
  auto function = CheckFunctionLoaded(m_tfEnumerateDevicesStart);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}
TDeviceHandle TPvPadCom::EnumerateDevicesNext() {
  auto function = CheckFunctionLoaded(m_tfEnumerateDevicesNext);
  uint32_t reply = 0;
  CheckExceptionHandle(function(&reply));
  return reply;
}
std::u16string TPvPadCom::GetSerialNumber(TDeviceHandle p_device) {
  auto function = CheckFunctionLoaded(m_tfGetSerialNumber);
  return CallForText([&](char16_t* t, uint32_t size, uint32_t* reply) { return function(p_device, t, size, reply); });
}
uint32_t TPvPadCom::GetProductId(TDeviceHandle p_device, uint32_t p_endPointId) {
  PVPC_REPLY(m_tfGetProductId, p_device, p_endPointId);
}
std::u16string TPvPadCom::GetProductName(TDeviceHandle p_device, uint32_t p_endPointId) {
  auto function = CheckFunctionLoaded(m_tfGetProductName);
  return CallForText([&](char16_t* t, uint32_t size, uint32_t* reply) {
    return function(p_device, p_endPointId, t, size, reply);
  });
}
uint32_t TPvPadCom::GetVendorId(TDeviceHandle p_device) { PVPC_REPLY(m_tfGetVendorId, p_device); }
std::u16string TPvPadCom::GetVendorName(TDeviceHandle p_device) {
  auto function = CheckFunctionLoaded(m_tfGetVendorName);
  return CallForText([&](char16_t* t, uint32_t size, uint32_t* reply) { return function(p_device, t, size, reply); });
}
uint32_t TPvPadCom::GetUsbVersion(TDeviceHandle p_device) { PVPC_REPLY(m_tfGetUsbVersion, p_device); }
void TPvPadCom::SetUsedTransportProtocol(TDeviceHandle p_device, uint32_t p_newProtocol) {
  auto function = CheckFunctionLoaded(m_tfSetUsedTransportProtocol);
  CheckExceptionHandle(function(p_device, p_newProtocol));
}
uint32_t TPvPadCom::GetUsedTransportProtocol(TDeviceHandle p_device) {
  PVPC_REPLY(m_tfGetUsedTransportProtocol, p_device);
}
uint32_t TPvPadCom::GetBytesToSend(TDeviceHandle p_device) { PVPC_REPLY(m_tfGetBytesToSend, p_device); }
uint32_t TPvPadCom::GetEndPointCount(TDeviceHandle p_device) { PVPC_REPLY(m_tfGetEndPointCount, p_device); }
uint32_t TPvPadCom::SetFeature(TDeviceHandle p_device, uint32_t p_endPointId, const uint8_t* p_src,
                               uint32_t p_srcLength) {
  PVPC_REPLY(m_tfSetFeature, p_device, p_endPointId, p_src, p_srcLength);
}
uint32_t TPvPadCom::GetFeature(TDeviceHandle p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength) {
  PVPC_REPLY(m_tfGetFeature, p_device, p_endPointId, p_dst, p_dstLength);
}
uint32_t TPvPadCom::WriteFile(TDeviceHandle p_device, uint32_t p_endPointId, const uint8_t* p_src,
                              uint32_t p_srcLength) {
  PVPC_REPLY(m_tfWriteFile, p_device, p_endPointId, p_src, p_srcLength);
}
uint32_t TPvPadCom::ReadFile(TDeviceHandle p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength) {
  PVPC_REPLY(m_tfReadFile, p_device, p_endPointId, p_dst, p_dstLength);
}
void TPvPadCom::SetOnDataReceivedHandler(TDeviceHandle p_device, uint32_t p_endPointId,
                                         TExternalOnDataReceivedHandler p_onDataReceivedHandler) {
  auto function = CheckFunctionLoaded(m_tfSetOnDataReceivedHandler);
  CheckExceptionHandle(function(p_device, p_endPointId, p_onDataReceivedHandler.code,
                                p_onDataReceivedHandler.code ? p_onDataReceivedHandler.object : nullptr));
}
void TPvPadCom::SetDataReceivingEnabled(TDeviceHandle p_device, uint32_t p_endPointId, bool p_enabled) {
  auto function = CheckFunctionLoaded(m_tfSetDataReceivingEnabled);
  // The library receives the flag as a 32-bit 1 or 0.
  CheckExceptionHandle(function(p_device, p_endPointId, p_enabled ? 1u : 0u));
}
uint32_t TPvPadCom::GetDataPacketsAvailable(TDeviceHandle p_device, uint32_t p_endPointId) {
  PVPC_REPLY(m_tfGetDataPacketsAvailable, p_device, p_endPointId);
}
void TPvPadCom::FlushDataPackets(TDeviceHandle p_device, uint32_t p_endPointId) {
  auto function = CheckFunctionLoaded(m_tfFlushDataPackets);
  CheckExceptionHandle(function(p_device, p_endPointId));
}
void TPvPadCom::SetOnDeviceArrivedHandler(TExternalOnDeviceChangedHandler p_onDeviceArrived) {
  auto function = CheckFunctionLoaded(m_tfSetOnDeviceArrivedHandler);
  CheckExceptionHandle(function(p_onDeviceArrived.code, p_onDeviceArrived.code ? p_onDeviceArrived.object : nullptr));
}
void TPvPadCom::SetOnDeviceRemovedHandler(TExternalOnDeviceChangedHandler p_onDeviceRemoved) {
  auto function = CheckFunctionLoaded(m_tfSetOnDeviceRemovedHandler);
  CheckExceptionHandle(function(p_onDeviceRemoved.code, p_onDeviceRemoved.code ? p_onDeviceRemoved.object : nullptr));
}
void TPvPadCom::TriggerOnDeviceArrivedEvents() {
  auto function = CheckFunctionLoaded(m_tfTriggerOnDeviceArrivedEvents);
  CheckExceptionHandle(function());
}
std::u16string TPvPadCom::TranslateErrorCode(uint32_t errorCode) {
  auto function = CheckFunctionLoaded(m_tfTranslateErrorCode);
  return CallForText([&](char16_t* t, uint32_t size, uint32_t* reply) { return function(errorCode, t, size, reply); });
}
void TPvPadCom::LogDeviceStatistics(TDeviceHandle p_device) {
  auto function = CheckFunctionLoaded(m_tfLogDeviceStatistics);
  // A non-zero handle raises a std::runtime_error with an empty message instead of the library's
  // described error.
  CheckPlainResult(function(p_device));
}
bool TPvPadCom::AddVendorId(uint32_t p_vendorId) {
  TFAddVendorId function = m_addVendorId.load();
  // False means the loaded library has no AddVendorId (or none is loaded); a call that fails still
  // throws.
  if (function == nullptr) return false;
  CheckExceptionHandle(function(p_vendorId));
  return true;
}

#undef PVPC_REPLY

}  // namespace pvpad
