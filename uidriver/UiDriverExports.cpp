// The entry points. No exception leaves one: every failure becomes an error
// handle that the four exception getters describe.
#include <chrono>
#include <new>
#include <span>
#include <string>
#include <thread>

#include "EngineError.h"
#include "ErrorStore.h"
#include "UiDriverApi.h"
#include "UiDriverLibrary.h"

using vgui::TCallControl;
using vgui::TEngineError;
using vgui::TErrorCode;
using vgui::TErrorStore;
using vgui::TUiLibrary;
using vgui::Widen;

namespace {

// Every entry reaches the same process-wide object that TUiLibrary::Instance returns.
TUiLibrary& Library() { return TUiLibrary::Instance(); }

// Every entry: journal the call, wait and fail as the control API asks, then
// do the work; a refusal becomes an error handle.
template <class Body>
TVgUiHandle Guarded(const char* entry, uint32_t driver, Body&& body) noexcept {
  // The try also covers the control step and the sleep, so a throw there becomes an error handle
  // too instead of escaping a noexcept function, which would terminate the process.
  try {
    // Enter is given the entry name and the driver number, and answers with a delay in
    // milliseconds and an optional failure to inject.
    TCallControl::TEnter enter = Library().Control().Enter(entry, driver);
    // A zero delay skips the sleep; the delay runs before the injected failure is checked, so a
    // call made to fail is delayed as well.
    if (enter.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(enter.delayMs));
    // The injected failure is moved into FailWith, and its handle is returned in place of running
    // the body.
    if (enter.failure) return Library().FailWith(entry, std::move(*enter.failure));
    // The body receives the entry name so its own errors are recorded under the same entry; what
    // it returns, 0 or an error handle, is the entry's result.
    return body(entry);
  } catch (const TEngineError& e) {
    // Engine errors keep their own code and message, and Fail adds the entry name in front.
    return Library().Fail(e.Code(), entry, e.Message());
  } catch (const std::bad_alloc&) {
    // Out of memory returns the store's fixed handle without calling Fail, because recording a new
    // error would itself need memory.
    return TErrorStore::kOutOfMemoryHandle;
  } catch (const std::exception& e) {
    // Any other standard exception becomes InternalError, with what() widened to UTF-16 as its
    // detail.
    return Library().Fail(TErrorCode::InternalError, entry, Widen(e.what()));
  } catch (...) {
    return Library().Fail(TErrorCode::InternalError, entry, u"unknown failure");
  }
}

// The detail is the parameter name followed by " is missing", for example "reply is missing".
TVgUiHandle Missing(const char* entry, const char* parameter) {
  return Library().Fail(TErrorCode::InvalidArgument, entry, Widen(parameter) + u" is missing");
}

// Returns 0 on success; otherwise it returns one InvalidArgument error that names both outputs,
// since either a null reply or a null buffer with a nonzero size is refused.
TVgUiHandle TextOut(const char* entry, std::u16string_view text, char16_t* resultText, uint32_t resultTextSize,
                    uint32_t* reply) {
  if (!vgui::WriteTextOut(text, resultText, resultTextSize, reply)) return Missing(entry, "resultText or reply");
  return 0;
}

TVgUiHandle NoDevice(const char* entry, uint32_t device) {
  // The device number is quoted in decimal, for example "no device with handle 7".
  return Library().Fail(TErrorCode::NoDevice, entry, u"no device with handle " + Widen(std::to_string(device)));
}

// This overload is for entries that have no driver; the control API sees driver 0.
template <class Body>
TVgUiHandle Guarded(const char* entry, Body&& body) noexcept {
  return Guarded(entry, 0, std::forward<Body>(body));
}

vgui::TDialogEngine& Engine() { return Library().Engine(); }

// A name or value of the host: present and not over the length limit.
std::u16string_view HostText(const char16_t* text, const char* parameter) {
  // Throws rather than returning a handle, so it can be called inside a body, where Guarded
  // catches the TEngineError.
  if (text == nullptr) throw vgui::TEngineError(TErrorCode::InvalidArgument, Widen(parameter) + u" is missing");
  // The view borrows the host's buffer and is valid only during the call; its length is counted in
  // UTF-16 units up to the terminating zero.
  std::u16string_view view(text);
  // A text of exactly kMaxTextLength units passes; one unit more is TextTooLong.
  if (view.size() > vgui::kMaxTextLength) {
    throw vgui::TEngineError(TErrorCode::TextTooLong, Widen(parameter) + u" is longer than " +
                                                          Widen(std::to_string(vgui::kMaxTextLength)) +
                                                          u" characters");
  }
  return view;
}

template <class T>
T& Reply(T* reply) {
  // Turns a null output pointer into an InvalidArgument throw and otherwise returns the reference,
  // so a body can assign its result in one expression.
  if (reply == nullptr) throw vgui::TEngineError(TErrorCode::InvalidArgument, u"reply is missing");
  return *reply;
}

// Initialised, then the body: the dialog entries.
template <class Body>
TVgUiHandle DialogEntry(const char* entry, uint32_t driver, Body&& body) noexcept {
  // The explicit return type lets the handle and the literal 0 returned below agree on one type.
  return Guarded(entry, driver, [&](const char* name) -> TVgUiHandle {
    // A nonzero handle here is the NotInitialized error; it is returned unchanged and the body
    // does not run.
    if (TVgUiHandle handle = Library().RequireInitialized(name)) return handle;
    // The body returns nothing, so it can only report failure by throwing, and Guarded turns that
    // into a handle.
    body();
    return 0;
  });
}

// The device entries: initialised, a reply to write, and no devices yet.
TVgUiHandle DeviceQuery(const char* entry, uint32_t device, const void* reply) {
  // Initialisation is checked before the reply pointer, so an uninitialised call with a null reply
  // reports NotInitialized.
  if (TVgUiHandle handle = Library().RequireInitialized(entry)) return handle;
  if (reply == nullptr) return Missing(entry, "reply");
  // With no devices, every device number ends in NoDevice, and the reply is never written.
  return NoDevice(entry, device);
}

// field is a pointer to one text member of TErrorRecord, chosen by the caller, so the same lookup
// serves the type, name and message getters.
template <class Field>
TVgUiHandle ExceptionText(const char* entry, TVgUiHandle p_exceptionHandle, Field field, char16_t* resultText,
                          uint32_t resultTextSize, uint32_t* reply) {
  // An unknown handle is itself reported as a new InvalidExceptionHandle error.
  auto record = Library().Errors().Find(p_exceptionHandle);
  if (!record) {
    return Library().Fail(TErrorCode::InvalidExceptionHandle, entry,
                          u"unknown exception handle " + Widen(std::to_string(p_exceptionHandle)));
  }
  // The chosen member of the found record is written out by the text-out rule.
  return TextOut(entry, (*record).*field, resultText, resultTextSize, reply);
}

}  // namespace

VGUI_API TVgUiHandle Initialize() {
  // Initialize always succeeds here, so the entry name is unused; the call still passes through
  // the control step, so an injected delay or failure applies.
  return Guarded(__func__, [](const char*) { return Library().Initialize(); });
}

VGUI_API TVgUiHandle Deinitialize() {
  // Deinitialize needs the entry name to record NotInitialized when the count is already zero.
  return Guarded(__func__, [](const char* entry) { return Library().Deinitialize(entry); });
}

VGUI_API TVgUiHandle GetExceptionType(TVgUiHandle p_exceptionHandle, char16_t* resultText, uint32_t resultTextSize,
                                      uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // The type text of the record goes out by the text-out rule.
    return ExceptionText(entry, p_exceptionHandle, &vgui::TErrorRecord::type, resultText, resultTextSize, reply);
  });
}

VGUI_API TVgUiHandle GetExceptionCode(TVgUiHandle p_exceptionHandle, uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // The reply is checked before the handle, so a null reply is reported even when the handle is
    // unknown.
    if (reply == nullptr) return Missing(entry, "reply");
    auto record = Library().Errors().Find(p_exceptionHandle);
    if (!record) {
      return Library().Fail(TErrorCode::InvalidExceptionHandle, entry,
                            u"unknown exception handle " + Widen(std::to_string(p_exceptionHandle)));
    }
    *reply = record->code;
    // The explicit type makes every return in this lambda deduce the same handle type.
    return TVgUiHandle{0};
  });
}

VGUI_API TVgUiHandle GetExceptionName(TVgUiHandle p_exceptionHandle, char16_t* resultText, uint32_t resultTextSize,
                                      uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // The same lookup as the type getter, but it returns the record's name.
    return ExceptionText(entry, p_exceptionHandle, &vgui::TErrorRecord::name, resultText, resultTextSize, reply);
  });
}

VGUI_API TVgUiHandle GetExceptionMessage(TVgUiHandle p_exceptionHandle, char16_t* resultText,
                                         uint32_t resultTextSize, uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // The message returned here is the full stored text, of the form "entry: detail".
    return ExceptionText(entry, p_exceptionHandle, &vgui::TErrorRecord::message, resultText, resultTextSize,
                         reply);
  });
}

VGUI_API TVgUiHandle RegisterLoggingCallBackProcedure(TVgUiLogProc p_code) {
  // There is no initialisation check, so a callback set before Initialize receives Initialize's
  // own log line; passing null stops logging, because Log skips a null callback.
  return Guarded(__func__, [&](const char*) {
    Library().SetLogProc(p_code);
    return TVgUiHandle{0};
  });
}

VGUI_API TVgUiHandle SayHello(const char16_t* p_someText, char16_t* resultText, uint32_t resultTextSize,
                              uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // SayHello works without Initialize, and its text skips HostText's length limit.
    if (p_someText == nullptr) return Missing(entry, "p_someText");
    // For example, p_someText "World" produces "Hello, World", and the reply is 12.
    return TextOut(entry, u"Hello, " + std::u16string(p_someText), resultText, resultTextSize, reply);
  });
}

VGUI_API TVgUiHandle GetDeviceCount(uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // The device count is 0 for any initialised call.
    if (TVgUiHandle handle = Library().RequireInitialized(entry)) return handle;
    if (reply == nullptr) return Missing(entry, "reply");
    *reply = 0;
    return TVgUiHandle{0};
  });
}

VGUI_API TVgUiHandle EnumerateDevicesStart(uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    if (TVgUiHandle handle = Library().RequireInitialized(entry)) return handle;
    if (reply == nullptr) return Missing(entry, "reply");
    *reply = 0;  // no device
    return TVgUiHandle{0};
  });
}

VGUI_API TVgUiHandle EnumerateDevicesNext(uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    if (TVgUiHandle handle = Library().RequireInitialized(entry)) return handle;
    if (reply == nullptr) return Missing(entry, "reply");
    *reply = 0;
    return TVgUiHandle{0};
  });
}

VGUI_API TVgUiHandle GetSerialNumber(uint32_t p_device, char16_t*, uint32_t, uint32_t* reply) {
  // The text buffer and its size are unnamed and never written; only the reply's presence is
  // checked before NoDevice.
  return Guarded(__func__, [&](const char* entry) { return DeviceQuery(entry, p_device, reply); });
}

VGUI_API TVgUiHandle GetProductId(uint32_t p_device, uint32_t, uint32_t* reply) {
  // The unnamed integer is ignored, like the buffers of the other device queries.
  return Guarded(__func__, [&](const char* entry) { return DeviceQuery(entry, p_device, reply); });
}

VGUI_API TVgUiHandle GetProductName(uint32_t p_device, uint32_t, char16_t*, uint32_t, uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) { return DeviceQuery(entry, p_device, reply); });
}

VGUI_API TVgUiHandle GetVendorId(uint32_t p_device, uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) { return DeviceQuery(entry, p_device, reply); });
}

VGUI_API TVgUiHandle GetVendorName(uint32_t p_device, char16_t*, uint32_t, uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) { return DeviceQuery(entry, p_device, reply); });
}

VGUI_API TVgUiHandle GetUsbVersion(uint32_t p_device, uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) { return DeviceQuery(entry, p_device, reply); });
}

// TriggerOnDeviceArrivedEvents only checks initialisation and returns 0 when initialised.
VGUI_API TVgUiHandle TriggerOnDeviceArrivedEvents() {
  // Nothing arrives while there are no devices.
  return Guarded(__func__, [](const char* entry) { return Library().RequireInitialized(entry); });
}

VGUI_API TVgUiHandle TranslateErrorCode(uint32_t erorrCode, char16_t* resultText, uint32_t resultTextSize,
                                        uint32_t* reply) {
  return Guarded(__func__, [&](const char* entry) {
    // An empty symbol marks an unknown code; this entry works without Initialize.
    std::u16string_view symbol = vgui::ErrorSymbol(erorrCode);
    // For example, code 99 with no symbol becomes "unknown error code 99"; a known code becomes
    // its symbol, ": ", then its description.
    std::u16string text = symbol.empty()
                              ? u"unknown error code " + Widen(std::to_string(erorrCode))
                              : std::u16string(symbol) + u": " + std::u16string(vgui::ErrorDescription(erorrCode));
    return TextOut(entry, text, resultText, resultTextSize, reply);
  });
}

VGUI_API TVgUiHandle LogDeviceStatistics(uint32_t p_device) {
  // Nothing is logged; after the initialisation check every device number is NoDevice.
  return Guarded(__func__, [&](const char* entry) {
    if (TVgUiHandle handle = Library().RequireInitialized(entry)) return handle;
    return NoDevice(entry, p_device);
  });
}

VGUI_API TVgUiHandle GetDialogDriverCount(uint32_t* reply) {
  // The right side of an assignment is evaluated first, so the engine call runs before Reply
  // checks the pointer, and a null reply fails only after the call.
  return DialogEntry(__func__, 0, [&] { Reply(reply) = Engine().DriverCount(); });
}

VGUI_API TVgUiHandle EnumerateDialogDriversStart(uint32_t* reply) {
  // Start and Next write whatever number the engine answers into the reply.
  return DialogEntry(__func__, 0, [&] { Reply(reply) = Engine().EnumerateStart(); });
}

VGUI_API TVgUiHandle EnumerateDialogDriversNext(uint32_t* reply) {
  return DialogEntry(__func__, 0, [&] { Reply(reply) = Engine().EnumerateNext(); });
}

VGUI_API TVgUiHandle CreateDialogDriver(uint32_t* reply) {
  return DialogEntry(__func__, 0, [&] {
    // The reply is taken first, so a null reply fails before any driver is created.
    uint32_t& out = Reply(reply);
    out = Engine().CreateDriver();
    // Logged only after CreateDriver returns, so a failed creation logs only its error.
    Library().Log(u"vgUiDriver.CreateDialogDriver: dialog driver " + Widen(std::to_string(out)) + u" created.");
  });
}

VGUI_API TVgUiHandle DriverSetConfiguration(uint32_t driver, const char16_t* dialogDriverConfigurationXml) {
  return DialogEntry(__func__, driver, [&] {
    // The XML is checked only for null and not by HostText, so it has no length limit.
    if (dialogDriverConfigurationXml == nullptr)
      throw vgui::TEngineError(TErrorCode::InvalidArgument, u"dialogDriverConfigurationXml is missing");
    // SetConfiguration answers the number of dialogs, and that number is logged.
    const uint32_t dialogs = Engine().SetConfiguration(driver, dialogDriverConfigurationXml);
    Library().Log(u"vgUiDriver.DriverSetConfiguration: dialog driver " + Widen(std::to_string(driver)) + u": " +
                  Widen(std::to_string(dialogs)) + u" dialogs.");
  });
}

VGUI_API TVgUiHandle DriverGetDialogId(uint32_t driver, const char16_t* dialogName, uint32_t* reply) {
  // HostText throws before the engine call, so a missing or overlong name never reaches the
  // engine.
  return DialogEntry(__func__, driver,
                     [&] { Reply(reply) = Engine().GetDialogId(driver, HostText(dialogName, "dialogName")); });
}

VGUI_API TVgUiHandle DriverGetVariableId(uint32_t driver, const char16_t* variableName, uint64_t* variableId) {
  return DialogEntry(__func__, driver, [&] {
    // The variable id is 64-bit, so it uses a uint64_t output.
    Reply(variableId) = Engine().DriverGetVariableId(driver, HostText(variableName, "variableName"));
  });
}

VGUI_API TVgUiHandle DialogGetStateIdByName(uint32_t driver, uint32_t dialogId, const char16_t* stateName,
                                            uint32_t* reply) {
  return DialogEntry(__func__, driver, [&] {
    // The state name is limited by HostText, like every other name.
    Reply(reply) = Engine().GetStateIdByName(driver, dialogId, HostText(stateName, "stateName"));
  });
}

VGUI_API TVgUiHandle DialogGetStateIdByType(uint32_t driver, uint32_t dialogId, uint32_t stateType,
                                            uint32_t* reply) {
  // stateType goes to the engine unchecked.
  return DialogEntry(__func__, driver,
                     [&] { Reply(reply) = Engine().GetStateIdByType(driver, dialogId, stateType); });
}

VGUI_API TVgUiHandle DialogGetCurrentState(uint32_t driver, uint32_t dialogId, uint32_t* reply) {
  // The current state's id is written to the reply.
  return DialogEntry(__func__, driver, [&] { Reply(reply) = Engine().GetCurrentState(driver, dialogId); });
}

VGUI_API TVgUiHandle DialogSetCurrentState(uint32_t driver, uint32_t dialogId, uint32_t stateId) {
  return DialogEntry(__func__, driver, [&] {
    // A throw from SetCurrentState skips the log line, so only a state change that succeeded is
    // logged.
    Engine().SetCurrentState(driver, dialogId, stateId);
    Library().Log(u"vgUiDriver.DialogSetCurrentState: dialog driver " + Widen(std::to_string(driver)) +
                  u", dialog " + Widen(std::to_string(dialogId)) + u": state " + Widen(std::to_string(stateId)) +
                  u".");
  });
}

VGUI_API TVgUiHandle DialogGetVariableId(uint32_t driver, uint32_t dialogId, const char16_t* variableName,
                                         uint64_t* variableId) {
  return DialogEntry(__func__, driver, [&] {
    // This is a dialog-level lookup, unlike DriverGetVariableId's driver-level lookup.
    Reply(variableId) = Engine().DialogGetVariableId(driver, dialogId, HostText(variableName, "variableName"));
  });
}

VGUI_API TVgUiHandle StateGetVariableId(uint32_t driver, uint32_t dialogId, uint32_t stateId,
                                        const char16_t* variableName, uint64_t* variableId) {
  return DialogEntry(__func__, driver, [&] {
    // This lookup takes the driver, the dialog and the state.
    Reply(variableId) =
        Engine().StateGetVariableId(driver, dialogId, stateId, HostText(variableName, "variableName"));
  });
}

VGUI_API TVgUiHandle VariableGetValue(uint32_t driver, uint64_t variableId, char16_t* resultText,
                                      uint32_t resultTextSize, uint32_t* reply) {
  // This entry uses Guarded directly, because its body must return TextOut's handle while a
  // DialogEntry body returns nothing.
  return Guarded(__func__, driver, [&](const char* entry) -> TVgUiHandle {
    if (TVgUiHandle handle = Library().RequireInitialized(entry)) return handle;
    // GetValue runs before the outputs are checked, so a null reply is reported after the value
    // has been read.
    return TextOut(entry, Engine().GetValue(driver, variableId), resultText, resultTextSize, reply);
  });
}

VGUI_API TVgUiHandle VariableSetValue(uint32_t driver, uint64_t variableId, const char16_t* value) {
  // The value must pass HostText's presence and length check.
  return DialogEntry(__func__, driver, [&] { Engine().SetValue(driver, variableId, HostText(value, "value")); });
}

#ifndef VGUI_OMIT_VARIABLE_SET_VALUE_RAW
VGUI_API TVgUiHandle VariableSetValueRaw(uint32_t driver, uint64_t variableId, const uint8_t* data,
                                         uint32_t dataSize) {
  return DialogEntry(__func__, driver, [&] {
    // A null data pointer is accepted only with size 0.
    if (data == nullptr && dataSize != 0) throw vgui::TEngineError(TErrorCode::InvalidArgument, u"data is missing");
    // Pairing a null pointer with length 0 gives an empty span whatever dataSize says.
    Engine().SetValueRaw(driver, variableId, std::span<const uint8_t>(data, data ? dataSize : 0));
  });
}
#endif
