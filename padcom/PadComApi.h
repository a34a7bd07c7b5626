#pragma once
// Entry points of libpvPadCom.so. Every entry returns an exception handle, 0
// for success; a non-zero handle stays describable (GetException*) until the
// library is deinitialised or the handle table wraps (kMaxKeptErrors).
//
// Text out: (buffer, capacity in characters, reply). The library writes at most
// capacity characters plus a zero; reply receives the text's length, which may
// exceed the capacity (the text is then cut).
//
// Beyond the 34 entries of the pad maker's interface:
//   AddVendorId(vid)  adds a USB vendor id whose devices the hidapi backend
//                     enumerates, beside the ids of the model table.
//   PvVirtual*        the control API of the virtual pads, for tests.
#include <stdint.h>

#define PVPADCOM_EXPORT extern "C" __attribute__((visibility("default")))

typedef uint32_t TPcHandle;
typedef void (*TPcLogCode)(void* object, const char16_t* logText);
typedef void (*TPcDataReceivedCode)(void* object, uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_data,
                                    uint32_t p_dataLength);
typedef void (*TPcDeviceChangedCode)(void* object, uint32_t p_device);

PVPADCOM_EXPORT TPcHandle Initialize();
PVPADCOM_EXPORT TPcHandle Deinitialize();
PVPADCOM_EXPORT TPcHandle GetExceptionType(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetExceptionCode(TPcHandle h, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetExceptionName(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetExceptionMessage(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle RegisterLoggingCallBackProcedure(TPcLogCode p_code, void* p_data);
PVPADCOM_EXPORT TPcHandle SayHello(const char16_t* p_someText, char16_t* text, uint32_t size, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetDeviceCount(uint32_t* reply);
PVPADCOM_EXPORT TPcHandle EnumerateDevicesStart(uint32_t* reply);
PVPADCOM_EXPORT TPcHandle EnumerateDevicesNext(uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetSerialNumber(uint32_t p_device, char16_t* text, uint32_t size, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetProductId(uint32_t p_device, uint32_t p_endPointId, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetProductName(uint32_t p_device, uint32_t p_endPointId, char16_t* text, uint32_t size,
                                         uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetVendorId(uint32_t p_device, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetVendorName(uint32_t p_device, char16_t* text, uint32_t size, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetUsbVersion(uint32_t p_device, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle SetUsedTransportProtocol(uint32_t p_device, uint32_t p_newProtocol);
PVPADCOM_EXPORT TPcHandle GetUsedTransportProtocol(uint32_t p_device, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetBytesToSend(uint32_t p_device, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetEndPointCount(uint32_t p_device, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle SetFeature(uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_src,
                                     uint32_t p_srcLength, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle GetFeature(uint32_t p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength,
                                     uint32_t* reply);
PVPADCOM_EXPORT TPcHandle WriteFile(uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_src,
                                    uint32_t p_srcLength, uint32_t* reply);
PVPADCOM_EXPORT TPcHandle ReadFile(uint32_t p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength,
                                   uint32_t* reply);
PVPADCOM_EXPORT TPcHandle SetOnDataReceivedHandler(uint32_t p_device, uint32_t p_endPointId,
                                                   TPcDataReceivedCode p_code, void* p_data);
PVPADCOM_EXPORT TPcHandle SetDataReceivingEnabled(uint32_t p_device, uint32_t p_endPointId, uint32_t p_enabled);
PVPADCOM_EXPORT TPcHandle GetDataPacketsAvailable(uint32_t p_device, uint32_t p_endPointId, uint32_t* p_result);
PVPADCOM_EXPORT TPcHandle FlushDataPackets(uint32_t p_device, uint32_t p_endPointId);
PVPADCOM_EXPORT TPcHandle SetOnDeviceArrivedHandler(TPcDeviceChangedCode p_code, void* p_data);
PVPADCOM_EXPORT TPcHandle SetOnDeviceRemovedHandler(TPcDeviceChangedCode p_code, void* p_data);
PVPADCOM_EXPORT TPcHandle TriggerOnDeviceArrivedEvents();
PVPADCOM_EXPORT TPcHandle TranslateErrorCode(uint32_t erorrCode, char16_t* text, uint32_t size, uint32_t* reply);
#ifndef PVPADCOM_WITHOUT_STATISTICS
PVPADCOM_EXPORT TPcHandle LogDeviceStatistics(uint32_t p_device);
#endif

PVPADCOM_EXPORT TPcHandle AddVendorId(uint32_t p_vendorId);

// Control API of the virtual pads (0 success, else an exception handle).
// Device handles are those the enumeration gives.
// Re-reads the file named by PVPADCOM_VIRTUAL (or `path` when not null).
PVPADCOM_EXPORT TPcHandle PvVirtualLoad(const char* path);
// Queues one input report on an interface, delivered if receiving is enabled.
PVPADCOM_EXPORT TPcHandle PvVirtualInputReport(uint32_t p_device, uint32_t p_endPointId, const uint8_t* data,
                                               uint32_t length);
// Milliseconds before a queued answer becomes readable.
PVPADCOM_EXPORT TPcHandle PvVirtualSetAnswerDelay(uint32_t p_device, uint32_t milliseconds);
// Fault kinds for PvVirtualInjectFault.
enum {
  PVV_DROP_ANSWER = 1,
  PVV_DUPLICATE_ANSWER = 2,
  PVV_FAIL_CALL = 3,
  PVV_UNDESCRIBABLE = 4,
  PVV_STALL_RAM = 5,     // the next transfer-RAM read stops answering after `count` bytes
  PVV_REFUSE_WRITES = 6, // the next `count` WriteFile calls answer 0
  PVV_FILE_SHORT = 7     // colour pads: the next `count` opened files end one byte short
};
// Applies to the next `count` answers (drop, duplicate) or calls (fail,
// undescribable: the failing call's handle cannot be described).
PVPADCOM_EXPORT TPcHandle PvVirtualInjectFault(uint32_t p_device, uint32_t kind, uint32_t count);
// Copies the i-th report written with SetFeature or WriteFile (oldest first)
// and its time stamp in microseconds of a monotonic clock; *length receives
// its true size.
PVPADCOM_EXPORT TPcHandle PvVirtualGetCommand(uint32_t p_device, uint32_t index, uint8_t* data, uint32_t capacity,
                                              uint32_t* length, uint64_t* stampMicros);
PVPADCOM_EXPORT TPcHandle PvVirtualCommandCount(uint32_t p_device, uint32_t* reply);
// Sets the pad's serial number (UTF-8), for the long-text cases.
PVPADCOM_EXPORT TPcHandle PvVirtualSetSerial(uint32_t p_device, const char* serial);
// Sets the pad's clock answer: seconds since 2000-01-01 00:00 in the pad's own
// time, or all zero bytes (a pad with no clock value) when `none` is non-zero.
PVPADCOM_EXPORT TPcHandle PvVirtualSetClock(uint32_t p_device, int64_t secondsSince2000, uint32_t none);

// Where the i-th recorded report went: its interface, and route 0 SetFeature, 1 WriteFile.
enum { PVV_ROUTE_FEATURE = 0, PVV_ROUTE_WRITE = 1 };
PVPADCOM_EXPORT TPcHandle PvVirtualGetCommandRoute(uint32_t p_device, uint32_t index, uint32_t* endPoint,
                                                   uint32_t* route);
// The handle of the pad with this serial number (0 when none); the
// enumeration cursor does not move.
PVPADCOM_EXPORT TPcHandle PvVirtualFindDevice(const char* serial, uint32_t* handle);
// Numbered settings of a pad's generation.
enum {
  PVV_VALUE_MODE_DELAY = 1,     // ms before the status Mode follows a mode command
  PVV_VALUE_STATUS_LENGTH = 2,  // Length of the status answer (14; 4 carries a status word)
  PVV_VALUE_STATUS_WORD = 3,    // the 32-bit status word of a 4-byte status answer
  PVV_VALUE_USER_INPUT = 4,     // byte 3 of the user-input answer
  PVV_VALUE_SPEED = 5,          // script playback: 0 as fast as delivered, 1 real time
  PVV_VALUE_FREE_RAM = 6,       // colour pads: the free RAM the answer to 80 gives (0 by default)
  PVV_VALUE_ROTATED = 7,        // colour pads: the status byte Rotated
  PVV_VALUE_OPEN_STATE = 8,     // colour pads: the status byte OpenState
  PVV_VALUE_BUTTON = 9,         // colour pads: the status byte ButtonEvent, cleared once read
  PVV_VALUE_FILE_NO_END = 10,   // colour pads: non-zero, 62 never refuses (zero bytes past the end)
  PVV_VALUE_PRESS = 0x20,       // the user presses button `value` (first generation: confirms a key)
  PVV_VALUE_IDLE_CYCLES = 0x40, // report 03 after the script: raster cycle starts after the last ink (2; 0 none)
  // + command: ms before that command's answers are readable (at most 600000);
  // one still on its way holds back no readable answer given after it
  PVV_VALUE_COMMAND_DELAY = 0x100,
  PVV_VALUE_REPORT_MS = 0x44        // speed 1: ms between report 03s (4); their points keep the script's times
};
PVPADCOM_EXPORT TPcHandle PvVirtualSetValue(uint32_t p_device, uint32_t key, int64_t value);
// Data blocks of a pad: set (S), read (G).
enum {
  PVV_DATA_FIRMWARE = 1,    // S/G: the 20-byte firmware record (4 x 32-bit, 4 characters)
  PVV_DATA_SCRIPT = 2,      // S: stroke script text played at each switch to sign mode
  PVV_DATA_BUFFER = 3,      // G: what the copy commands (54) moved into the pad's buffer
  PVV_DATA_RAM = 4,         // G: the 4096-byte RAM the write-RAM commands (25) fill
  PVV_DATA_RASTER = 5,      // G: the ink raster, one byte a pixel, row-major (width x height)
  PVV_DATA_ADMIN_KEY = 6,   // G: the last admin key (22)
  PVV_DATA_PRE_HASH = 7,    // G: the last preliminary document hash (20)
  PVV_DATA_FINAL_HASH = 8,  // G: the last final document hash (21)
  PVV_DATA_UNLOCK_KEY = 9,  // G: the last unlock key (40)
  PVV_DATA_STATUS = 10,     // S/G: the 14 status bytes (Mode, battery, brightness follow their commands)
  PVV_DATA_AES_KEY = 0x20,  // S/G: the first generation's key (none, 16, 24 or 32 bytes)
  // S/G: the encrypting pads' data key (none or 32 bytes): the samples of the
  // pen reports go out AES-256-ECB encrypted from the next switch to sign mode.
  PVV_DATA_DATA_KEY = 0x21,
  // S: the host's public key 1 (PEM, SubjectPublicKeyInfo or PKCS#1); with it
  // and a data key, copying data id 0 gives the data key wrapped: RSA PKCS#1
  // v1.5 of AES-256-ECB(data key) under the last preliminary hash.
  PVV_DATA_PUBLIC_KEY1 = 0x22,
  PVV_DATA_DEVICE_KEY = 0x23,  // S: PEM RSA private key; 56/1 then signs the final hash (empty: none)
  PVV_DATA_DISPLAY = 0x30,  // G: the display's picture, page layout (a byte a column of 8 rows, bit 0 on top)
  PVV_DATA_SIGN_BITMAP = 0x31,  // G: the picture kept at the last switch to sign mode 4 (empty after 1/0)
  PVV_DATA_INK_TIMES = 0x38, // G: steady-clock microseconds (64-bit each) at which each report whose
                             //    fragment first carried new ink reached the data handler
  PVV_DATA_REPORT_TIMES = 0x39, // G: the same for every report of the play
  PVV_DATA_RAM_ID = 0x10,   // + data id 0-4, S/G: what command 56 copies into the transfer RAM
  PVV_DATA_PAGE_TEXT = 0x40, // G: colour pads: the last page number text (70)
  PVV_DATA_BUTTONS = 0x41    // G: colour pads: the four display buttons 200-203 (212), 1 enabled
};
// The colour pads' dialog scripts (command 220); values and data blocks.
enum {
  PVV_VALUE_SCRIPT_DELAY = 0x50,  // ms after a load until the status shows the script running (0; -1 never)
  PVV_VALUE_DIALOG_EVENT = 0x51,  // the last event the next 220/1 answers, once (then 0)
  PVV_DATA_DIALOG_VARS = 0x50,    // S/G: 13-byte records: meta id, variable id (32-bit), type, value (32-bit)
  PVV_DATA_DIALOG_LOG = 0x51      // G: bytes 2-64 of every command 220, 63 bytes each
};
PVPADCOM_EXPORT TPcHandle PvVirtualSetData(uint32_t p_device, uint32_t key, const uint8_t* data, uint32_t length);
PVPADCOM_EXPORT TPcHandle PvVirtualGetData(uint32_t p_device, uint32_t key, uint8_t* data, uint32_t capacity,
                                           uint32_t* length);
// Colour pads: a file of the pad's file system (name of at most 20 characters, its id, bytes).
PVPADCOM_EXPORT TPcHandle PvVirtualSetFile(uint32_t p_device, const char* name, uint32_t id, const uint8_t* data,
                                           uint32_t length);
// Colour pads: the bitmap command 100 made of the pad's buffer under `name`:
// width, height and width x height 16-bit codes (at most `capacity` copied).
PVPADCOM_EXPORT TPcHandle PvVirtualGetNamedBitmap(uint32_t p_device, const char* name, uint32_t* width,
                                                  uint32_t* height, uint16_t* codes, uint32_t capacity);
// Queues an answer as it stands (padded to 65 bytes), readable at once.
PVPADCOM_EXPORT TPcHandle PvVirtualQueueAnswer(uint32_t p_device, const uint8_t* data, uint32_t length);
// Writes to one interface block for `milliseconds` (at most 10000; the
// library's shut-down ends them early).
PVPADCOM_EXPORT TPcHandle PvVirtualStickInterface(uint32_t p_device, uint32_t p_endPointId, uint32_t milliseconds);
// Waits until the script playing ends; *idle 0 when it still plays after the time-out.
PVPADCOM_EXPORT TPcHandle PvVirtualWaitPlayback(uint32_t p_device, uint32_t timeoutMs, uint32_t* idle);
// Hold points of the script playback: the pad stops before the report at a
// script's `hold` line, and before report n of each play with
// PVV_VALUE_HOLD_AT = n (0 none), until it is released. Each release
// (PVV_VALUE_RELEASE = count) lets one hold pass, reached or still to come;
// a new play, the pad's removal (PvVirtualLoad) or the unload ends every wait.
// A held command is one of these holds: the pad takes the next feature
// report of that command only at the release, so the call that sends it
// returns, and its answer comes, no earlier; a stop of the play does not end it.
enum {
  PVV_VALUE_HOLD_AT = 0x70,       // hold before report n (from 1) of each play; 0 none
  PVV_VALUE_RELEASE = 0x71,       // lets `value` more holds pass
  PVV_VALUE_HOLD_COMMAND = 0x72   // hold the next feature report of command `value` (1-255); 0 none
};
// Waits until the pad has reached `count` holds since it was loaded (held
// there or released since); *reached 0 after the time-out.
PVPADCOM_EXPORT TPcHandle PvVirtualWaitHold(uint32_t p_device, uint32_t count, uint32_t timeoutMs,
                                            uint32_t* reached);
