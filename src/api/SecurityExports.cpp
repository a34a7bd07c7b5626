// Security functions of the encrypted pads and the host-side emulation that
// answers in their place; device information that needs a pad.
#include <cstring>
#include <vector>

#include "api/ExportState.h"
#include "api/ExportSupport.h"
#include "api/PadIdConfirm.h"

using pvpad::Exports;

namespace {

constexpr uint8_t kHashSize = 32;
constexpr std::string_view kEmulatePrefix = "emulate:";

bool SetFinalDocumentHashBody(const void* data, uint8_t size) {
  auto& state = Exports();
  const auto* bytes = static_cast<const char*>(data);
  size_t remaining = data ? size : 0;
  if (remaining >= kEmulatePrefix.size() &&
      platform::AnsiSameText(std::string_view(bytes, kEmulatePrefix.size()), kEmulatePrefix)) {
    bytes += kEmulatePrefix.size();
    remaining -= kEmulatePrefix.size();
    state.EmulateDocument = true;
  }
  bool result = false;
  if (remaining == kHashSize) {
    // TODO(security): route to the encrypted pad or the emulation; today neither answers.
    result = false;
  }
  if (!result) state.EmulateDocument = false;
  return result;
}

bool SetPreliminaryDocumentHashBody(const void* hash, uint8_t size) {
  if (size != kHashSize) {
    Log("SetPreliminaryDocumentHash: wrong hash size (" + std::to_string(size) + ").");
    return false;
  }
  if (!hash) return false;
  // Neither a pad nor the emulation takes the hash yet.
  return false;
}

const void* GetSignedDocHashBody(int32_t* status, int32_t* length) {
  ProfilerScope profile("GetSignedDocHash");
  Log("GetSignedDocHash: entering.");
  if (status) *status = 0;
  if (length) *length = 0;
  return nullptr;
}

const void* GetEncryptedAesKeyBody(int32_t* length) {
  ProfilerScope profile("GetEncryptedAesKey");
  if (length) *length = 0;
  return nullptr;
}

}  // namespace

extern "C" {

PVBool SetDocumentHash(const void* hash, uint8_t size) {
  return Guarded("SetDocumentHash", PVBool{0}, [&] {
    InitializeDLL();
    if (!hash || size != kHashSize) return PVBool{0};
    const auto* bytes = static_cast<const uint8_t*>(hash);
    auto& g = Globals();
    std::scoped_lock hold(g.ValueLock);
    g.DocumentHash = std::vector<uint8_t>(bytes, bytes + size);
    return PVBool{1};
  });
}

PVBool SetPreliminaryDocumentHash(const void* hash, uint8_t size) {
  return Guarded("SetPreliminaryDocumentHash", PVBool{0}, [&] {
    InitializeDLL();
    ProfilerScope profile("SetPreliminaryDocumentHash");
    return PVBool(SetPreliminaryDocumentHashBody(hash, size));
  });
}

PVBool SetFinalDocumentHash(const void* data, uint8_t size) {
  return Guarded("SetFinalDocumentHash", PVBool{0}, [&] {
    InitializeDLL();
    ProfilerScope profile("SetFinalDocumentHash");
    return PVBool(SetFinalDocumentHashBody(data, size));
  });
}

PVBool UnlockDevice(const char* key) {
  return Guarded("UnlockDevice", PVBool{0}, [&] {
    InitializeDLL();
    (void)key;  // needs a third-generation pad
    return PVBool{0};
  });
}

PVBool SetDocumentKey(const void* key, uint8_t size) {
  return Guarded("SetDocumentKey", PVBool{0}, [&] {
    InitializeDLL();
    (void)key;
    (void)size;
    return PVBool{0};
  });
}

PVBool SetAdminKey(const void* key, uint8_t size) {
  return Guarded("SetAdminKey", PVBool{0}, [&] {
    InitializeDLL();
    (void)key;
    (void)size;
    return PVBool{0};
  });
}

PVBool SetAESKey(const void* key, uint8_t size) {
  return Guarded("SetAESKey", PVBool{0}, [&] {
    InitializeDLL();
    if (!key || (size != 16 && size != 24 && size != 32)) return PVBool{0};
    return PVBool(pvpad::WriteHidPadKey(static_cast<const uint8_t*>(key), size));
  });
}

void CalibrateLCD(void) {
  Guarded("CalibrateLCD", [&] {
    InitializeDLL();
    // Calibration needs a pad of the family.
  });
}

PVBool GetDeviceSN(char* dest, int32_t maxLength) {
  return Guarded("GetDeviceSN", PVBool{0}, [&] {
    if (dest && maxLength >= 0) dest[0] = '\0';
    InitializeDLL();
    // Reading the serial number needs a pad of the family.
    return PVBool{0};
  });
}

const void* GetSignedDocHash(int32_t* status, int32_t* length) {
  return Guarded("GetSignedDocHash", static_cast<const void*>(nullptr), [&] {
    InitializeDLL();
    return GetSignedDocHashBody(status, length);
  });
}

const void* GetEncryptedAesKey(int32_t* length) {
  return Guarded("GetEncryptedAesKey", static_cast<const void*>(nullptr), [&] {
    InitializeDLL();
    return GetEncryptedAesKeyBody(length);
  });
}

const void* GetDeviceCertificate(int32_t* length) {
  return Guarded("GetDeviceCertificate", static_cast<const void*>(nullptr), [&] {
    InitializeDLL();
    ProfilerScope profile("GetDeviceCertificate");
    Log("GetDeviceCertificate: entering.");
    if (length) *length = 0;
    const void* result = nullptr;
    // Reading the certificate from the pad and the emulation's certificate
    // come with the encrypted pads and the emulation.
    Log("GetDeviceCertificate: no device, trying emulation.");
    Log("GetDeviceCertificate: exiting, Result = 0x" + PointerText(result) + ", outLen = 0.");
    return result;
  });
}

const void* GetDevicePublicKey(int32_t* length) {
  return Guarded("GetDevicePublicKey", static_cast<const void*>(nullptr), [&] {
    if (length) *length = 0;
    InitializeDLL();
    return static_cast<const void*>(nullptr);
  });
}

const void* GetDeviceNotaryInfo(int32_t* length) {
  return Guarded("GetDeviceNotaryInfo", static_cast<const void*>(nullptr), [&] {
    if (length) *length = 0;
    InitializeDLL();
    return static_cast<const void*>(nullptr);
  });
}

const void* SetPublicKey1(const void* key, int32_t size) {
  return Guarded("SetPublicKey1", static_cast<const void*>(nullptr), [&] {
    InitializeDLL();
    (void)key;
    (void)size;
    return static_cast<const void*>(nullptr);
  });
}

const void* SetPrivateKey2(const void* key, int32_t size) {
  return Guarded("SetPrivateKey2", static_cast<const void*>(nullptr), [&] {
    InitializeDLL();
    (void)key;
    (void)size;
    return static_cast<const void*>(nullptr);
  });
}

const void* GetSignedDocHashA(const void* hash, uint8_t size, const void* privateKey2,
                              int32_t privateKey2Size, int32_t* status, int32_t* length) {
  return Guarded("GetSignedDocHashA", static_cast<const void*>(nullptr), [&] {
    if (status) *status = 0;
    if (length) *length = 0;
    InitializeDLL();
    {
      ProfilerScope profile("SetFinalDocumentHash");
      SetFinalDocumentHashBody(hash, size);
    }
    (void)privateKey2;  // SetPrivateKey2 takes nothing
    (void)privateKey2Size;
    return GetSignedDocHashBody(status, length);
  });
}

const void* GetEncryptedAesKeyA(const void* hash, uint8_t size, const void* publicKey1,
                                int32_t publicKey1Size, int32_t* length) {
  return Guarded("GetEncryptedAesKeyA", static_cast<const void*>(nullptr), [&] {
    if (length) *length = 0;
    InitializeDLL();
    {
      ProfilerScope profile("SetPreliminaryDocumentHash");
      SetPreliminaryDocumentHashBody(hash, size);
    }
    (void)publicKey1;  // SetPublicKey1 takes nothing
    (void)publicKey1Size;
    return GetEncryptedAesKeyBody(length);
  });
}

}  // extern "C"
