#pragma once
// The tablet interface as the driver binds it from libpvWintab.so: the
// records, the constants and the 38 names' function types. A test checks
// these against the layer's own header, field by field.
#include <cstdint>

namespace pvpad::wintab {

using HCtx = intptr_t;
using TFixed = uint32_t;  // 16.16

struct TWtSink {
  uint32_t Size;
  void (*Post)(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void* User;
};

struct TAxis {
  int32_t Min = 0;
  int32_t Max = 0;
  uint32_t Units = 0;
  TFixed Resolution = 0;
};

inline constexpr int kContextNameLength = 40;

struct TLogContext {
  char Name[kContextNameLength];
  uint32_t Options, Status, Locks, MsgBase, Device, PktRate;
  uint32_t PktData, PktMode, MoveMask;
  uint32_t BtnDnMask, BtnUpMask;
  int32_t InOrgX, InOrgY, InOrgZ;
  int32_t InExtX, InExtY, InExtZ;
  int32_t OutOrgX, OutOrgY, OutOrgZ;
  int32_t OutExtX, OutExtY, OutExtZ;
  TFixed SensX, SensY, SensZ;
  int32_t SysMode;
  int32_t SysOrgX, SysOrgY, SysExtX, SysExtY;
  TFixed SysSensX, SysSensY;
};

// The packet a capture asks for (packet data 0x15E0), in field order.
struct TWTPkt {
  uint32_t Cursor;
  uint32_t Buttons;
  int32_t X, Y;
  uint32_t NormalPressure;
  int32_t Orientation[3];  // not used
};
static_assert(sizeof(TWTPkt) == 32);

// Information categories and indexes the driver asks.
inline constexpr uint32_t kWtiInterface = 1, kIfcWintabId = 1;
inline constexpr uint32_t kWtiStatus = 2, kStaPktRate = 3;
inline constexpr uint32_t kWtiDefContext = 3;
inline constexpr uint32_t kWtiDevices = 100, kDvcName = 1, kDvcX = 12, kDvcY = 13, kDvcNPressure = 15;

inline constexpr uint32_t kCxoSystem = 0x01, kCxoMessages = 0x04, kCxoCsrMessages = 0x08;
inline constexpr uint32_t kCapturePacketData = 0x15E0;
inline constexpr uint32_t kMessageBase = 0x7FF0;

// Offsets from the message base.
enum TWtMessage : uint32_t {
  wtPacket = 0,
  wtCtxOpen = 1,
  wtCtxClose = 2,
  wtCtxUpdate = 3,
  wtCtxOverlap = 4,
  wtProximity = 5,
  wtInfoChange = 6,
  wtCsrChange = 7,
};

// The entry points, in the order the tablet binds them.
using TWTInfoA = uint32_t (*)(uint32_t category, uint32_t index, void* output);
using TWTOpenA = HCtx (*)(const TWtSink* window, TLogContext* context, int32_t enable);
using TWTGetA = int32_t (*)(HCtx, TLogContext*);
using TWTSetA = int32_t (*)(HCtx, TLogContext*);
using TWTClose = int32_t (*)(HCtx);
using TWTPacketsGet = int32_t (*)(HCtx, int32_t, void*);
using TWTPacket = int32_t (*)(HCtx, uint32_t, void*);
using TWTEnable = int32_t (*)(HCtx, int32_t);
using TWTQueueSizeGet = int32_t (*)(HCtx);
using TWTQueueSizeSet = int32_t (*)(HCtx, int32_t);

inline constexpr const char* kEntryNames[] = {
    "WTInfoA", "WTOpenA", "WTGetA", "WTSetA", "WTClose", "WTPacketsGet", "WTPacket", "WTEnable", "WTOverlap",
    "WTConfig", "WTExtGet", "WTExtSet", "WTSave", "WTRestore", "WTPacketsPeek", "WTDataGet", "WTDataPeek",
    "WTQueuePacketsEx", "WTQueueSizeGet", "WTQueueSizeSet", "WTMgrOpen", "WTMgrClose", "WTMgrContextEnum",
    "WTMgrContextOwner", "WTMgrDefContext", "WTMgrDeviceConfig", "WTMgrConfigReplaceExA", "WTMgrConfigReplaceExW",
    "WTMgrPacketHookExA", "WTMgrPacketHookExW", "WTMgrPacketUnhook", "WTMgrPacketHookNext", "WTMgrExt",
    "WTMgrCsrEnable", "WTMgrCsrButtonMap", "WTMgrCsrPressureBtnMarksEx", "WTMgrCsrPressureResponse", "WTMgrCsrExt"};
inline constexpr int kEntryCount = 38;
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == kEntryCount);

// Index of each bound entry in kEntryNames.
enum TWtEntry : int {
  weInfoA = 0,
  weOpenA = 1,
  weGetA = 2,
  weSetA = 3,
  weClose = 4,
  wePacketsGet = 5,
  wePacket = 6,
  weEnable = 7,
  weQueueSizeGet = 18,
  weQueueSizeSet = 19,
};

}  // namespace pvpad::wintab
