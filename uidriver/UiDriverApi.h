#pragma once
// The entry points of libvgUiDriver.so, the on-pad dialog library. Each returns
// an exception handle, 0 for success; a non-zero handle stays describable
// through the four exception getters until it is among the oldest beyond the
// store's capacity or the last Deinitialize frees every handle.
//
// "Text out" is three parameters: resultText, a buffer of resultTextSize UTF-16
// characters plus a terminating zero; resultTextSize; and reply, which receives
// the text's length. A text longer than resultTextSize is not written (the
// buffer holds the empty text) and reply tells the length it needs.
#include <cstdint>

#define VGUI_API extern "C" __attribute__((visibility("default")))

using TVgUiHandle = uint32_t;
using TVgUiLogProc = void (*)(const char16_t* text);

VGUI_API TVgUiHandle Initialize();
VGUI_API TVgUiHandle Deinitialize();
VGUI_API TVgUiHandle GetExceptionType(TVgUiHandle p_exceptionHandle, char16_t* resultText, uint32_t resultTextSize,
                                      uint32_t* reply);
VGUI_API TVgUiHandle GetExceptionCode(TVgUiHandle p_exceptionHandle, uint32_t* reply);
VGUI_API TVgUiHandle GetExceptionName(TVgUiHandle p_exceptionHandle, char16_t* resultText, uint32_t resultTextSize,
                                      uint32_t* reply);
VGUI_API TVgUiHandle GetExceptionMessage(TVgUiHandle p_exceptionHandle, char16_t* resultText,
                                         uint32_t resultTextSize, uint32_t* reply);
// Null removes the callback; once this returns, no call of the old one runs.
// The callback is called on any thread and must not call back into the library.
VGUI_API TVgUiHandle RegisterLoggingCallBackProcedure(TVgUiLogProc p_code);
VGUI_API TVgUiHandle SayHello(const char16_t* p_someText, char16_t* resultText, uint32_t resultTextSize,
                              uint32_t* reply);
VGUI_API TVgUiHandle GetDeviceCount(uint32_t* reply);
VGUI_API TVgUiHandle EnumerateDevicesStart(uint32_t* reply);
VGUI_API TVgUiHandle EnumerateDevicesNext(uint32_t* reply);
VGUI_API TVgUiHandle GetSerialNumber(uint32_t p_device, char16_t* resultText, uint32_t resultTextSize,
                                     uint32_t* reply);
VGUI_API TVgUiHandle GetProductId(uint32_t p_device, uint32_t p_endPointId, uint32_t* reply);
VGUI_API TVgUiHandle GetProductName(uint32_t p_device, uint32_t p_endPointId, char16_t* resultText,
                                    uint32_t resultTextSize, uint32_t* reply);
VGUI_API TVgUiHandle GetVendorId(uint32_t p_device, uint32_t* reply);
VGUI_API TVgUiHandle GetVendorName(uint32_t p_device, char16_t* resultText, uint32_t resultTextSize,
                                   uint32_t* reply);
VGUI_API TVgUiHandle GetUsbVersion(uint32_t p_device, uint32_t* reply);
VGUI_API TVgUiHandle TriggerOnDeviceArrivedEvents();
VGUI_API TVgUiHandle TranslateErrorCode(uint32_t erorrCode, char16_t* resultText, uint32_t resultTextSize,
                                        uint32_t* reply);
VGUI_API TVgUiHandle LogDeviceStatistics(uint32_t p_device);
VGUI_API TVgUiHandle GetDialogDriverCount(uint32_t* reply);
VGUI_API TVgUiHandle EnumerateDialogDriversStart(uint32_t* reply);
VGUI_API TVgUiHandle EnumerateDialogDriversNext(uint32_t* reply);
VGUI_API TVgUiHandle CreateDialogDriver(uint32_t* reply);
VGUI_API TVgUiHandle DriverSetConfiguration(uint32_t driver, const char16_t* dialogDriverConfigurationXml);
VGUI_API TVgUiHandle DriverGetDialogId(uint32_t driver, const char16_t* dialogName, uint32_t* reply);
VGUI_API TVgUiHandle DriverGetVariableId(uint32_t driver, const char16_t* variableName, uint64_t* variableId);
VGUI_API TVgUiHandle DialogGetStateIdByName(uint32_t driver, uint32_t dialogId, const char16_t* stateName,
                                            uint32_t* reply);
VGUI_API TVgUiHandle DialogGetStateIdByType(uint32_t driver, uint32_t dialogId, uint32_t stateType,
                                            uint32_t* reply);
VGUI_API TVgUiHandle DialogGetCurrentState(uint32_t driver, uint32_t dialogId, uint32_t* reply);
VGUI_API TVgUiHandle DialogSetCurrentState(uint32_t driver, uint32_t dialogId, uint32_t stateId);
VGUI_API TVgUiHandle DialogGetVariableId(uint32_t driver, uint32_t dialogId, const char16_t* variableName,
                                         uint64_t* variableId);
VGUI_API TVgUiHandle StateGetVariableId(uint32_t driver, uint32_t dialogId, uint32_t stateId,
                                        const char16_t* variableName, uint64_t* variableId);
VGUI_API TVgUiHandle VariableGetValue(uint32_t driver, uint64_t variableId, char16_t* resultText,
                                      uint32_t resultTextSize, uint32_t* reply);
VGUI_API TVgUiHandle VariableSetValue(uint32_t driver, uint64_t variableId, const char16_t* value);
// Left out of a test build made with VGUI_OMIT_VARIABLE_SET_VALUE_RAW.
VGUI_API TVgUiHandle VariableSetValueRaw(uint32_t driver, uint64_t variableId, const uint8_t* data,
                                         uint32_t dataSize);
