/* A host written in C99 from PVPad.h alone, as a C host ships it: it loads
 * libpvpad.so with dlopen and captures from the serial pad on a COM port.
 *
 *   c_host capture <library> <com> <identity, 10 hex digits> <frames>
 *     builds the settings string from the identity, the port and checkCom's
 *     answer, captures until <frames> frames came, reads the picture before
 *     and after stopCapture, checks getBioData's identity and every frame
 *     against GetSensorSize's box.
 *   c_host callback <library> <com> <identity> <call>
 *     captures with a sign-finished callback that calls <call> (stopCapture,
 *     getBioData, GetBioDataString, ReadHighResBitmap, startCapture,
 *     FinalizeDLL) and waits for the callback to return.
 *
 * Exit 0 when every check held, 1 when one failed (said on stderr), 2 for a
 * bad command line, 3 when the callback never returned within its time. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "PVPad.h"

typedef void (*FinalizeDLLFn)(PVBool);
typedef PVBool (*StartCaptureFn)(const PVShortString, PVBool, PVBool, PVBool, PVBool, unsigned char *, int32_t);
typedef PVBool (*StopCaptureFn)(PIDType *, GMTStampType *, int32_t);
typedef void (*GetBioDataFn)(PIDType *, GMTStampType *, int32_t *, TDataFrame *, int32_t);
typedef const char *(*GetBioDataStringFn)(void);
typedef const void *(*ReadHighResBitmapFn)(int32_t, int32_t *);
typedef void (*SetDriverOptionsFn)(uint32_t, uint32_t);
typedef void (*SetDriverLongFn)(uint32_t, intptr_t);
typedef intptr_t (*GetDriverLongFn)(uint32_t);
typedef void (*CheckComFn)(uint8_t, unsigned char *, int32_t);
typedef PVBool (*SetPadSettingsFn)(const PVShortString, const PVShortString);
typedef void (*GetSensorSizeFn)(TSensorSize *);

static struct {
  FinalizeDLLFn FinalizeDLL;
  StartCaptureFn startCapture;
  StopCaptureFn stopCapture;
  GetBioDataFn getBioData;
  GetBioDataStringFn GetBioDataString;
  ReadHighResBitmapFn ReadHighResBitmap;
  SetDriverOptionsFn SetDriverOptions;
  SetDriverLongFn SetDriverLong;
  GetDriverLongFn GetDriverLong;
  CheckComFn checkCom;
  SetPadSettingsFn setPadSettings;
  GetSensorSizeFn GetSensorSize;
} pv;

static PVShortString g_settings;
static const char *g_call = "";
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
static int g_called = 0, g_returned = 0;

static int Fail(const char *what) {
  fprintf(stderr, "c_host: %s\n", what);
  return 1;
}

/* C99 has no cast from an object pointer to a function pointer: copy it. */
static int Bind(void *library, const char *name, void *slot, size_t size) {
  void *symbol = dlsym(library, name);
  if (!symbol) {
    fprintf(stderr, "c_host: the library lacks %s\n", name);
    return 0;
  }
  memcpy(slot, &symbol, size);
  return 1;
}

#define BIND(name) Bind(library, #name, &pv.name, sizeof pv.name)

static int Load(const char *path) {
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "c_host: %s\n", dlerror());
    return 0;
  }
  return BIND(FinalizeDLL) && BIND(startCapture) && BIND(stopCapture) && BIND(getBioData) &&
         BIND(GetBioDataString) && BIND(ReadHighResBitmap) && BIND(SetDriverOptions) && BIND(SetDriverLong) &&
         BIND(GetDriverLong) && BIND(checkCom) && BIND(setPadSettings) && BIND(GetSensorSize);
}

static void Sleep(long ms) {
  struct timespec t;
  t.tv_sec = ms / 1000;
  t.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&t, NULL);
}

/* The identity, ten hexadecimal digits, as five bytes. */
static int ParseIdentity(const char *hex, PIDType *id) {
  int i;
  if (strlen(hex) != 10) return 0;
  for (i = 0; i < 5; ++i) {
    unsigned value;
    char pair[3];
    pair[0] = hex[2 * i];
    pair[1] = hex[2 * i + 1];
    pair[2] = 0;
    if (sscanf(pair, "%2x", &value) != 1) return 0;
    id->bytes[i] = (uint8_t)value;
  }
  return 1;
}

/* A host that knows the pad's identity and port: 15 digits of identity, the
 * port as 3 digits, then checkCom's answer. */
static int BuildSettings(int com, const PIDType *id) {
  unsigned char answer[256];
  char text[300];
  int n;
  memset(answer, 0, sizeof answer);
  pv.checkCom((uint8_t)com, answer, 255);
  if (answer[0] == 0 || (answer[0] == 6 && memcmp(answer + 1, "no pad", 6) == 0))
    return Fail("no pad answers checkCom") == 0;
  n = snprintf(text, sizeof text, "%03u%03u%03u%03u%03u%03d%.*s", id->bytes[0], id->bytes[1], id->bytes[2],
               id->bytes[3], id->bytes[4], com, (int)answer[0], (const char *)answer + 1);
  if (n < 19 || n > 255) return Fail("settings string out of range") == 0;
  g_settings[0] = (unsigned char)n;
  memcpy(g_settings + 1, text, (size_t)n);
  return 1;
}

static int Start(void) {
  PVShortString reserved = {0};
  pv.SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_EMULATE_SECURITY, 0);
  if (!pv.setPadSettings(g_settings, reserved)) return Fail("setPadSettings refused the settings") == 0;
  /* Checkpad: the pad of this type and identity, on its port first. */
  if (!pv.startCapture(reserved, 1, 0, 1, 0, g_settings, 255)) return Fail("startCapture failed") == 0;
  return 1;
}

static int WaitForFrames(long count, long limitMs) {
  long waited = 0;
  while (pv.GetDriverLong(PVPAD_LONG_FRAME_COUNT) < count) {
    if (waited >= limitMs) return 0;
    Sleep(20);
    waited += 20;
  }
  return 1;
}

static int Capture(int com, const PIDType *id, long frames) {
  PIDType pid;
  GMTStampType stamp;
  TSensorSize box;
  TDataFrame *got;
  int32_t count = 0, length = 0, i;
  int ok = 1;
  if (!BuildSettings(com, id) || !Start()) return 1;
  if (!WaitForFrames(frames, 20000)) return Fail("the frames did not come");
  /* The emulation's picture exists while the capture runs. */
  {
    const unsigned char *bmp = (const unsigned char *)pv.ReadHighResBitmap(1, &length);
    if (!bmp || length < 54 || bmp[0] != 'B' || bmp[1] != 'M') ok = !Fail("no picture before stopCapture");
  }
  memset(&box, 0, sizeof box);
  pv.GetSensorSize(&box);
  pv.stopCapture(&pid, &stamp, 0);
  if (pv.ReadHighResBitmap(1, &length) != NULL) ok = !Fail("a serial pad's picture after stopCapture");
  pv.getBioData(&pid, &stamp, &count, NULL, 0);
  if (count != frames) {
    fprintf(stderr, "c_host: %ld frames expected, getBioData has %ld\n", frames, (long)count);
    ok = 0;
  }
  if (memcmp(pid.bytes, id->bytes, 5) != 0) ok = !Fail("getBioData's identity is not the pad's");
  if (count <= 0) return 1;
  got = (TDataFrame *)calloc((size_t)count, sizeof *got);
  if (!got) return Fail("out of memory");
  pv.getBioData(&pid, &stamp, &count, got, count);
  if (box.MaxX == 0 || box.MaxY == 0) ok = !Fail("GetSensorSize gave no box");
  for (i = 0; i < count; ++i) {
    const int x = got[i].x, y = got[i].y;
    if (x < box.MinX || x > box.MaxX || y < box.MinY || y > box.MaxY) {
      fprintf(stderr, "c_host: frame %ld (%d, %d) outside %u..%u x %u..%u\n", (long)i, x, y, box.MinX, box.MaxX,
              box.MinY, box.MaxY);
      ok = 0;
      break;
    }
  }
  free(got);
  pv.FinalizeDLL(1);
  if (ok) printf("c_host: %ld frames, identity and box hold\n", (long)count);
  return ok ? 0 : 1;
}

static void OnSignFinished(void) {
  PIDType pid;
  GMTStampType stamp;
  int32_t count = 0, length = 0;
  PVShortString reserved = {0};
  pthread_mutex_lock(&g_lock);
  g_called = 1;
  pthread_cond_broadcast(&g_changed);
  pthread_mutex_unlock(&g_lock);
  if (strcmp(g_call, "stopCapture") == 0) pv.stopCapture(&pid, &stamp, 0);
  if (strcmp(g_call, "getBioData") == 0) pv.getBioData(&pid, &stamp, &count, NULL, 0);
  if (strcmp(g_call, "GetBioDataString") == 0) (void)pv.GetBioDataString();
  if (strcmp(g_call, "ReadHighResBitmap") == 0) (void)pv.ReadHighResBitmap(1, &length);
  if (strcmp(g_call, "startCapture") == 0) (void)pv.startCapture(reserved, 0, 0, 1, 0, g_settings, 255);
  if (strcmp(g_call, "FinalizeDLL") == 0) pv.FinalizeDLL(0);
  pthread_mutex_lock(&g_lock);
  g_returned = 1;
  pthread_cond_broadcast(&g_changed);
  pthread_mutex_unlock(&g_lock);
}

static int Callback(int com, const PIDType *id, const char *call) {
  struct timespec deadline;
  int returned;
  PVProcedure procedure = OnSignFinished;
  intptr_t value;
  g_call = call;
  memcpy(&value, &procedure, sizeof procedure < sizeof value ? sizeof procedure : sizeof value);
  pv.SetDriverLong(PVPAD_LONG_SIGN_FINISHED_CALLBACK, value);
  if (!BuildSettings(com, id) || !Start()) return 1;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 30;
  pthread_mutex_lock(&g_lock);
  while (!g_returned)
    if (pthread_cond_timedwait(&g_changed, &g_lock, &deadline) != 0) break;
  returned = g_returned;
  pthread_mutex_unlock(&g_lock);
  if (!returned) {
    fprintf(stderr, "c_host: the callback %s\n", g_called ? "did not return" : "never came");
    return 3;
  }
  /* The library may have been shut down by the callback; this starts nothing. */
  pv.FinalizeDLL(1);
  printf("c_host: the callback returned from %s\n", call);
  return 0;
}

int main(int argc, char **argv) {
  PIDType id;
  int com;
  if (argc != 6 || !ParseIdentity(argv[4], &id)) {
    fprintf(stderr, "usage: c_host capture|callback <library> <com> <identity> <frames>|<call>\n");
    return 2;
  }
  com = atoi(argv[3]);
  if (com < 1 || com > 255) return 2;
  if (!Load(argv[2])) return 1;
  if (strcmp(argv[1], "capture") == 0) return Capture(com, &id, atol(argv[5]));
  if (strcmp(argv[1], "callback") == 0) return Callback(com, &id, argv[5]);
  return 2;
}
