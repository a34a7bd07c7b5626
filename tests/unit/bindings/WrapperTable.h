/*
 * Lists each TVgUiDriver wrapper as a name, a kind and a call with fixed, harmless arguments. A
 * test can loop over the table and check one error rule on every entry. Tests put the name into
 * the messages they expect, and use the kind to choose which library failure a wrapper should
 * raise. AllWrappers builds a new vector on every call.
 */
#pragma once
// Every wrapper of the dialog binding with harmless arguments, so a test can
// check one behaviour across all of them.
#include <functional>
#include <string>
#include <vector>

#include "bindings/VgUiDriver.h"

namespace pvpad::test {

// VgUiDriverTest expects VGUIDEC_NO_DEVICE from Device wrappers and VGUIDEC_ENGINE_NOT_BUILT from
// Dialog wrappers on the built library, and skips the other two kinds there.
enum class TWrapperKind { Exception, Common, Device, Dialog };

struct TWrapperCall {
  // Must equal the entry point's name, because expected error messages are built from it.
  std::string name;
  TWrapperKind kind;
  // Discards the wrapper's result, since the tests look only at what the call throws.
  std::function<void(TVgUiDriver&)> call;
};

inline std::vector<TWrapperCall> AllWrappers() {
  // Device handle for every Device wrapper; the library's failure text names it, as in "no device
  // with handle 7".
  constexpr uint32_t kDevice = 7;
  // Dialog-driver handle passed as the first argument to each Dialog wrapper.
  constexpr uint32_t kDriver = 1;
  // Captured by value in the VariableSetValueRaw lambda, so the returned std::function stays valid
  // after this local goes out of scope.
  const std::vector<uint8_t> raw{1, 2, 3};
  using K = TWrapperKind;
  // TriggerOnDeviceArrivedEvents is not among these entries, so tests check it on its own.
  return {
      {"GetExceptionType", K::Exception, [](TVgUiDriver& d) { d.GetExceptionType(1); }},
      {"GetExceptionCode", K::Exception, [](TVgUiDriver& d) { d.GetExceptionCode(1); }},
      {"GetExceptionName", K::Exception, [](TVgUiDriver& d) { d.GetExceptionName(1); }},
      {"GetExceptionMessage", K::Exception, [](TVgUiDriver& d) { d.GetExceptionMessage(1); }},
      {"RegisterLoggingCallBackProcedure", K::Common,
       [](TVgUiDriver& d) { d.RegisterLoggingCallBackProcedure({}); }},
      {"SayHello", K::Common, [](TVgUiDriver& d) { d.SayHello(u"x"); }},
      {"GetDeviceCount", K::Common, [](TVgUiDriver& d) { d.GetDeviceCount(); }},
      {"EnumerateDevicesStart", K::Common, [](TVgUiDriver& d) { d.EnumerateDevicesStart(); }},
      {"EnumerateDevicesNext", K::Common, [](TVgUiDriver& d) { d.EnumerateDevicesNext(); }},
      {"GetSerialNumber", K::Device, [](TVgUiDriver& d) { d.GetSerialNumber(kDevice); }},
      {"GetProductId", K::Device, [](TVgUiDriver& d) { d.GetProductId(kDevice, 0); }},
      {"GetProductName", K::Device, [](TVgUiDriver& d) { d.GetProductName(kDevice, 0); }},
      {"GetVendorId", K::Device, [](TVgUiDriver& d) { d.GetVendorId(kDevice); }},
      {"GetVendorName", K::Device, [](TVgUiDriver& d) { d.GetVendorName(kDevice); }},
      {"GetUsbVersion", K::Device, [](TVgUiDriver& d) { d.GetUsbVersion(kDevice); }},
      {"TranslateErrorCode", K::Common, [](TVgUiDriver& d) { d.TranslateErrorCode(6); }},
      {"LogDeviceStatistics", K::Device, [](TVgUiDriver& d) { d.LogDeviceStatistics(kDevice); }},
      {"GetDialogDriverCount", K::Dialog, [](TVgUiDriver& d) { d.GetDialogDriverCount(); }},
      {"EnumerateDialogDriversStart", K::Dialog, [](TVgUiDriver& d) { d.EnumerateDialogDriversStart(); }},
      {"EnumerateDialogDriversNext", K::Dialog, [](TVgUiDriver& d) { d.EnumerateDialogDriversNext(); }},
      {"CreateDialogDriver", K::Dialog, [](TVgUiDriver& d) { d.CreateDialogDriver(); }},
      {"DriverSetConfiguration", K::Dialog, [](TVgUiDriver& d) { d.DriverSetConfiguration(kDriver, u"<x/>"); }},
      {"DriverGetDialogId", K::Dialog, [](TVgUiDriver& d) { d.DriverGetDialogId(kDriver, u"main"); }},
      {"DriverGetVariableId", K::Dialog, [](TVgUiDriver& d) { d.DriverGetVariableId(kDriver, u"v"); }},
      {"DialogGetStateIdByName", K::Dialog,
       [](TVgUiDriver& d) { d.DialogGetStateIdByName(kDriver, 1, u"start"); }},
      {"DialogGetStateIdByType", K::Dialog,
       [](TVgUiDriver& d) { d.DialogGetStateIdByType(kDriver, 1, TVgUiDriver::ST_RUNNING); }},
      {"DialogGetCurrentState", K::Dialog, [](TVgUiDriver& d) { d.DialogGetCurrentState(kDriver, 1); }},
      {"DialogSetCurrentState", K::Dialog, [](TVgUiDriver& d) { d.DialogSetCurrentState(kDriver, 1, 2); }},
      {"DialogGetVariableId", K::Dialog, [](TVgUiDriver& d) { d.DialogGetVariableId(kDriver, 1, u"v"); }},
      {"StateGetVariableId", K::Dialog, [](TVgUiDriver& d) { d.StateGetVariableId(kDriver, 1, 2, u"v"); }},
      {"VariableGetValue", K::Dialog, [](TVgUiDriver& d) { d.VariableGetValue(kDriver, 0x100000001ull); }},
      {"VariableSetValue", K::Dialog, [](TVgUiDriver& d) { d.VariableSetValue(kDriver, 5, u"text"); }},
      {"VariableSetValueRaw", K::Dialog, [raw](TVgUiDriver& d) { d.VariableSetValueRaw(kDriver, 5, raw); }},
  };
}

}  // namespace pvpad::test
