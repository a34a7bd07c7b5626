#ifndef PVWINTAB_WINTAB_API_H
#define PVWINTAB_WINTAB_API_H
/* Entry points of libpvWintab.so, our tablet layer, which the driver loads
   where it would load the Windows tablet interface (wintab32). Fixed-width
   types only; a context handle is an intptr_t the layer looks up in its own
   table (never a pointer), so a stale or made-up handle answers the call's
   failure value.

   The window a context posts its messages to is a sink record: the layer calls
   post(user, message, wParam, lParam) from its own thread; the receiver queues
   the message to whichever thread it wants to handle it on.

   What is implemented and what answers its failure value: docs/wintab.md.
   Beyond the 38 names of the interface the library exports PvWintabVirtual*,
   the control entries of the virtual tablet, for tests and host developers. */
#include <stdint.h>

#ifdef __cplusplus
#define PVWINTAB_EXTERN extern "C"
#else
#define PVWINTAB_EXTERN extern
#endif
#define PVWINTAB_EXPORT PVWINTAB_EXTERN __attribute__((visibility("default")))

typedef int32_t WT_BOOL;
typedef uint32_t WT_UINT;
typedef uint32_t WT_DWORD;
typedef int32_t WT_LONG;
typedef uint32_t WT_FIX32; /* 16.16 fixed point */
typedef uint32_t WT_WTPKT; /* a mask of the PK_* bits */
typedef intptr_t WT_HCTX;  /* context handle; 0 is none */
typedef intptr_t WT_HMGR;  /* manager handle; never granted */
typedef uintptr_t WT_WPARAM;
typedef intptr_t WT_LPARAM;

typedef void (*WT_POSTPROC)(void* user, uint32_t message, WT_WPARAM wParam, WT_LPARAM lParam);

typedef struct WTSINK {
  uint32_t size; /* sizeof(WTSINK) */
  WT_POSTPROC post;
  void* user;
} WTSINK;

#define WT_LCNAMELEN 40

typedef struct WT_AXIS {
  WT_LONG axMin;
  WT_LONG axMax;
  WT_UINT axUnits; /* WT_TU_* */
  WT_FIX32 axResolution; /* lines per unit */
} WT_AXIS;

typedef struct WT_LOGCONTEXTA {
  char lcName[WT_LCNAMELEN];
  WT_UINT lcOptions;
  WT_UINT lcStatus;
  WT_UINT lcLocks;
  WT_UINT lcMsgBase;
  WT_UINT lcDevice;
  WT_UINT lcPktRate;
  WT_WTPKT lcPktData;
  WT_WTPKT lcPktMode;
  WT_WTPKT lcMoveMask;
  WT_DWORD lcBtnDnMask;
  WT_DWORD lcBtnUpMask;
  WT_LONG lcInOrgX, lcInOrgY, lcInOrgZ;
  WT_LONG lcInExtX, lcInExtY, lcInExtZ;
  WT_LONG lcOutOrgX, lcOutOrgY, lcOutOrgZ;
  WT_LONG lcOutExtX, lcOutExtY, lcOutExtZ;
  WT_FIX32 lcSensX, lcSensY, lcSensZ;
  WT_BOOL lcSysMode;
  int32_t lcSysOrgX, lcSysOrgY;
  int32_t lcSysExtX, lcSysExtY;
  WT_FIX32 lcSysSensX, lcSysSensY;
} WT_LOGCONTEXTA;

/* Information categories and indexes that answer (WTInfoA). */
#define WT_WTI_ALL 0         /* index 0: the size of the largest answer */
#define WT_WTI_INTERFACE 1
#define WT_IFC_WINTABID 1    /* text */
#define WT_WTI_STATUS 2
#define WT_STA_PKTRATE 3     /* WT_UINT, packets per second */
#define WT_WTI_DEFCONTEXT 3  /* index 0: WT_LOGCONTEXTA */
#define WT_WTI_DEVICES 100
#define WT_DVC_NAME 1        /* text */
#define WT_DVC_X 12          /* WT_AXIS */
#define WT_DVC_Y 13          /* WT_AXIS */
#define WT_DVC_NPRESSURE 15  /* WT_AXIS */

/* Context options. */
#define WT_CXO_SYSTEM 0x0001      /* system cursor context: the device is not grabbed */
#define WT_CXO_PEN 0x0002
#define WT_CXO_MESSAGES 0x0004    /* packet messages */
#define WT_CXO_CSRMESSAGES 0x0008 /* cursor-change messages */

/* Packet fields, in the order they follow each other in a packet. */
#define WT_PK_CONTEXT 0x0001          /* WT_HCTX */
#define WT_PK_STATUS 0x0002           /* WT_UINT */
#define WT_PK_TIME 0x0004             /* WT_DWORD, ms */
#define WT_PK_CHANGED 0x0008          /* WT_WTPKT */
#define WT_PK_SERIAL_NUMBER 0x0010    /* WT_UINT */
#define WT_PK_CURSOR 0x0020           /* WT_UINT */
#define WT_PK_BUTTONS 0x0040          /* WT_DWORD: bit 0 tip, 1 first side button, 2 second */
#define WT_PK_X 0x0080                /* WT_LONG */
#define WT_PK_Y 0x0100                /* WT_LONG, grows upward */
#define WT_PK_Z 0x0200                /* WT_LONG, always 0 */
#define WT_PK_NORMAL_PRESSURE 0x0400  /* WT_UINT */
#define WT_PK_TANGENT_PRESSURE 0x0800 /* WT_UINT, always 0 */
#define WT_PK_ORIENTATION 0x1000      /* three int32: azimuth, altitude, twist; always 0 */
#define WT_PK_ROTATION 0x2000         /* three int32: pitch, roll, yaw; always 0 */
#define WT_PK_ALL 0x3FFF

/* Packet status bits. */
#define WT_TPS_PROXIMITY 0x0001

/* Axis units. */
#define WT_TU_NONE 0
#define WT_TU_INCHES 1
#define WT_TU_CENTIMETERS 2

/* Messages, as offsets from the context's lcMsgBase. */
#define WT_DEFBASE 0x7FF0
#define WT_PACKET_OFFSET 0     /* wParam serial number, lParam context */
#define WT_CTXOPEN_OFFSET 1    /* wParam context, lParam status */
#define WT_CTXCLOSE_OFFSET 2   /* wParam context, lParam status */
#define WT_CTXUPDATE_OFFSET 3  /* wParam context, lParam status */
#define WT_CTXOVERLAP_OFFSET 4 /* never posted */
#define WT_PROXIMITY_OFFSET 5  /* wParam context, lParam low word entering, high word hardware */
#define WT_INFOCHANGE_OFFSET 6 /* never posted */
#define WT_CSRCHANGE_OFFSET 7  /* wParam serial number, lParam context */

#define WT_DEFAULT_QUEUE_SIZE 128
#define WT_MAX_QUEUE_SIZE 4096

/* The 38 names of the interface, in the order the driver binds them. */
PVWINTAB_EXPORT WT_UINT WTInfoA(WT_UINT category, WT_UINT index, void* output);
PVWINTAB_EXPORT WT_HCTX WTOpenA(const WTSINK* window, WT_LOGCONTEXTA* context, WT_BOOL enable);
PVWINTAB_EXPORT WT_BOOL WTGetA(WT_HCTX context, WT_LOGCONTEXTA* out);
PVWINTAB_EXPORT WT_BOOL WTSetA(WT_HCTX context, WT_LOGCONTEXTA* in);
PVWINTAB_EXPORT WT_BOOL WTClose(WT_HCTX context);
PVWINTAB_EXPORT int32_t WTPacketsGet(WT_HCTX context, int32_t maxPackets, void* packets);
PVWINTAB_EXPORT WT_BOOL WTPacket(WT_HCTX context, WT_UINT serial, void* packet);
PVWINTAB_EXPORT WT_BOOL WTEnable(WT_HCTX context, WT_BOOL enable);
PVWINTAB_EXPORT WT_BOOL WTOverlap(WT_HCTX context, WT_BOOL toTop);
PVWINTAB_EXPORT WT_BOOL WTConfig(WT_HCTX context, const WTSINK* window);
PVWINTAB_EXPORT WT_BOOL WTExtGet(WT_HCTX context, WT_UINT extension, void* data);
PVWINTAB_EXPORT WT_BOOL WTExtSet(WT_HCTX context, WT_UINT extension, void* data);
PVWINTAB_EXPORT WT_BOOL WTSave(WT_HCTX context, void* saveInfo);
PVWINTAB_EXPORT WT_HCTX WTRestore(const WTSINK* window, void* saveInfo, WT_BOOL enable);
PVWINTAB_EXPORT int32_t WTPacketsPeek(WT_HCTX context, int32_t maxPackets, void* packets);
PVWINTAB_EXPORT int32_t WTDataGet(WT_HCTX context, WT_UINT begin, WT_UINT end, int32_t maxPackets, void* packets,
                                  int32_t* count);
PVWINTAB_EXPORT int32_t WTDataPeek(WT_HCTX context, WT_UINT begin, WT_UINT end, int32_t maxPackets, void* packets,
                                   int32_t* count);
PVWINTAB_EXPORT WT_BOOL WTQueuePacketsEx(WT_HCTX context, WT_UINT* oldest, WT_UINT* newest);
PVWINTAB_EXPORT int32_t WTQueueSizeGet(WT_HCTX context);
PVWINTAB_EXPORT WT_BOOL WTQueueSizeSet(WT_HCTX context, int32_t packets);
PVWINTAB_EXPORT WT_HMGR WTMgrOpen(const WTSINK* window, WT_UINT msgBase);
PVWINTAB_EXPORT WT_BOOL WTMgrClose(WT_HMGR manager);
PVWINTAB_EXPORT WT_BOOL WTMgrContextEnum(WT_HMGR manager, void* enumProc, WT_LPARAM param);
PVWINTAB_EXPORT intptr_t WTMgrContextOwner(WT_HMGR manager, WT_HCTX context);
PVWINTAB_EXPORT WT_HCTX WTMgrDefContext(WT_HMGR manager, WT_BOOL system);
PVWINTAB_EXPORT WT_UINT WTMgrDeviceConfig(WT_HMGR manager, WT_UINT device, const WTSINK* window);
PVWINTAB_EXPORT WT_BOOL WTMgrConfigReplaceExA(WT_HMGR manager, WT_BOOL install, const char* module,
                                              const char* procedure);
PVWINTAB_EXPORT WT_BOOL WTMgrConfigReplaceExW(WT_HMGR manager, WT_BOOL install, const char16_t* module,
                                              const char* procedure);
PVWINTAB_EXPORT intptr_t WTMgrPacketHookExA(WT_HMGR manager, int32_t type, const char* module,
                                            const char* procedure);
PVWINTAB_EXPORT intptr_t WTMgrPacketHookExW(WT_HMGR manager, int32_t type, const char16_t* module,
                                            const char* procedure);
PVWINTAB_EXPORT WT_BOOL WTMgrPacketUnhook(intptr_t hook);
PVWINTAB_EXPORT intptr_t WTMgrPacketHookNext(intptr_t hook, int32_t code, WT_WPARAM wParam, WT_LPARAM lParam);
PVWINTAB_EXPORT WT_BOOL WTMgrExt(WT_HMGR manager, WT_UINT extension, void* data);
PVWINTAB_EXPORT WT_BOOL WTMgrCsrEnable(WT_HMGR manager, WT_UINT cursor, WT_BOOL enable);
PVWINTAB_EXPORT WT_BOOL WTMgrCsrButtonMap(WT_HMGR manager, WT_UINT cursor, uint8_t* logicalMap,
                                          uint8_t* systemMap);
PVWINTAB_EXPORT WT_BOOL WTMgrCsrPressureBtnMarksEx(WT_HMGR manager, WT_UINT cursor, WT_UINT* normalMarks,
                                                   WT_UINT* tangentMarks);
PVWINTAB_EXPORT WT_BOOL WTMgrCsrPressureResponse(WT_HMGR manager, WT_UINT cursor, WT_UINT* normalResponse,
                                                 WT_UINT* tangentResponse);
PVWINTAB_EXPORT WT_BOOL WTMgrCsrExt(WT_HMGR manager, WT_UINT cursor, WT_UINT extension, void* data);

/* Control entries of the virtual tablet. Each answers 1 for success, 0 for a
   failure whose text PvWintabVirtualLastError gives. */
typedef struct PvWintabCounters {
  uint32_t size;      /* sizeof(PvWintabCounters) */
  uint32_t opens;     /* contexts opened */
  uint32_t plays;     /* script plays started */
  uint32_t playsDone; /* script plays that reached the script's end */
  uint32_t packets;   /* packets queued */
  uint32_t overflows; /* packets lost to a full queue */
  uint32_t posts;     /* messages posted */
  uint32_t contexts;  /* contexts open now */
} PvWintabCounters;

/* Loads the tablet file (format: docs/wintab.md); null or "" leaves the
   virtual tablet, the real backend answers again. */
PVWINTAB_EXPORT int32_t PvWintabVirtualLoad(const char* path);
/* The script every enabled context plays from now on; plays it at once on each
   enabled context. Null or "" restores the tablet file's script. */
PVWINTAB_EXPORT int32_t PvWintabVirtualPlay(const char* scriptText);
/* One key of a tablet section, as in the file ("present", "0"). */
PVWINTAB_EXPORT int32_t PvWintabVirtualSet(const char* key, const char* value);
/* Waits until no play runs and every open context's queue is empty or its
   context is disabled; 0 on time-out. */
PVWINTAB_EXPORT int32_t PvWintabVirtualWait(uint32_t timeoutMs);
PVWINTAB_EXPORT int32_t PvWintabVirtualCounters(PvWintabCounters* out);
/* The last failure's text, cut to capacity - 1 characters and a zero; the
   result is its full length. */
PVWINTAB_EXPORT int32_t PvWintabVirtualLastError(char* text, uint32_t capacity);

#endif
