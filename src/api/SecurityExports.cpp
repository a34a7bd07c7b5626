// Security functions of the encrypted pads and the host-side emulation that
// answers in their place; device information that needs a pad.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/EncryptedPadOptions.h"
#include "api/ExportState.h"
#include "api/ExportSupport.h"
#include "api/PadIdConfirm.h"
#include "devices/hid/HidOpenHelper.h"
#include "driver/SecurityRouting.h"
#include "security/encryptors/Emulation.h"

using pvpad::Exports;

namespace {

using pvpad::RouteSecurity;
using pvpad::THidOpenHelperVGEncrypted;
using pvpad::TSecurityExport;
using pvpad::TSecurityRoute;
using pvpad::TVGV3Emulation;

// Size in bytes that every document-hash entry point insists on: SetDocumentHash and
// SetPreliminaryDocumentHashBody check it directly, SetFinalDocumentHashBody checks it after
// stripping the prefix.
constexpr uint8_t kHashSize = 32;
// Matched without regard to case at the start of the final-hash data; with it, size 40 leaves 32
// hash bytes and marks the document emulated, while plain 32 bytes are not emulated.
constexpr std::string_view kEmulatePrefix = "emulate:";
// The pad's answer when the user input cannot be read.
constexpr uint8_t kNoUserInput = 255;
// ORed into GetSignedDocHash's status when the pad reports RsaSignStatus 0; for example user input
// 1 with that status gives 0x11.
constexpr uint8_t kNotSignedFlag = 0x10;
// Length limit for UnlockDevice, counted on the text without its terminator.
constexpr std::size_t kMaxUnlockKey = 32;

// Each flag is loaded once here, so both RouteSecurity calls in one TSecurityPad see the same
// values even if another thread changes a flag meanwhile.
pvpad::TSecurityRouting SecurityRoutingNow() {
  auto& g = Globals();
  return {g.EmulateSecurity.load(), g.ForceEmulation.load(), g.EmulateDocument.load(), g.globSE.Mode.load()};
}

// The emulation, held for the call: a shut-down meanwhile lets it go only
// once the call is out of it.
std::shared_ptr<TVGV3Emulation> SecurityEmulation() {
  // ValueLock guards the global pointer; the returned copy keeps the emulation alive for the
  // caller even if a shut-down resets the global afterwards.
  auto& g = Globals();
  std::scoped_lock hold(g.ValueLock);
  return g.globEmulation;
}

// The encrypted pad an export asks, opened only when the routing wants it;
// the route then says who answers.
struct TSecurityPad {
  // Routes twice: first as if a pad were present, only to decide whether opening one is worth
  // trying, then with the real open result, so the final route reflects whether the pad actually
  // opened. Clearing AskEmulation when no emulation exists lets callers dereference emulation
  // whenever AskEmulation is true.
  explicit TSecurityPad(TSecurityExport what) {
    const pvpad::TSecurityRouting flags = SecurityRoutingNow();
    if (RouteSecurity(what, flags, true).AskPad) opener.emplace();
    route = RouteSecurity(what, flags, Pad() != nullptr);
    if (route.AskEmulation) emulation = SecurityEmulation();
    if (!emulation) route.AskEmulation = false;
  }
  // Null both when no opener was created and when the open failed.
  pvpad::THidInputVGEncrypted* Pad() const { return opener ? opener->Instance() : nullptr; }
  // A shut-down let the emulation go during the call: its answers go with it.
  bool Overtaken() const { return emulation && SecurityEmulation() != emulation; }
  // Empty unless routing asked for the pad; once emplaced, the pad stays open for the object's
  // lifetime, i.e. the whole export call.
  std::optional<THidOpenHelperVGEncrypted> opener;
  TSecurityRoute route;
  std::shared_ptr<TVGV3Emulation> emulation;
};

// Keeps bytes in a library-owned buffer until the same export runs again.
const void* RetainAnswer(std::string& buffer, std::string bytes, int32_t* length) {
  // The old answer is replaced, so a pointer from the previous call of the same export no longer
  // holds. Empty bytes give a null pointer with length 0.
  auto& state = Exports();
  std::scoped_lock hold(state.BufferLock);
  buffer = std::move(bytes);
  if (length) *length = int32_t(buffer.size());
  return buffer.empty() ? nullptr : buffer.data();
}

// shrink_to_fit gives back the capacity as well, not only the content, so a dropped answer keeps
// no memory.
void DropAnswer(std::string& buffer) {
  auto& state = Exports();
  std::scoped_lock hold(state.BufferLock);
  buffer.clear();
  buffer.shrink_to_fit();
}

// Pad and emulation both asked: the pad's answer when there is a pad.
bool SendDocumentHash(TSecurityExport what, const uint8_t* hash) {
  // With both asked, the emulation runs first and the pad's result then overwrites it; with
  // neither asked the result stays false.
  TSecurityPad routed(what);
  bool result = false;
  if (routed.route.AskEmulation) {
    result = what == TSecurityExport::SetPreliminaryDocumentHash
                 ? routed.emulation->SetPreliminaryDocumentHash(hash, kHashSize)
                 : routed.emulation->SetFinalDocumentHash(hash, kHashSize);
  }
  if (routed.route.AskPad) {
    result = what == TSecurityExport::SetPreliminaryDocumentHash
                 ? routed.Pad()->SetPreliminaryDocumentHash(hash, kHashSize)
                 : routed.Pad()->SetFinalDocumentHash(hash, kHashSize);
  }
  return result;
}

// The prefix routes its own document only: each final hash sets the flag anew.
bool SetFinalDocumentHashBody(const void* data, uint8_t size) {
  // Null data counts as size 0, so it fails the size check below and does not mark the document
  // emulated.
  auto& g = Globals();
  const auto* bytes = static_cast<const char*>(data);
  size_t remaining = data ? size : 0;
  const bool emulated = remaining >= kEmulatePrefix.size() &&
                        platform::AnsiSameText(std::string_view(bytes, kEmulatePrefix.size()), kEmulatePrefix);
  if (emulated) {
    bytes += kEmulatePrefix.size();
    remaining -= kEmulatePrefix.size();
  }
  // Set before SendDocumentHash because the routing there reads EmulateDocument through
  // SecurityRoutingNow.
  g.EmulateDocument = emulated;
  bool result = false;
  if (remaining == kHashSize)
    result = SendDocumentHash(TSecurityExport::SetFinalDocumentHash, reinterpret_cast<const uint8_t*>(bytes));
  // A failed final hash clears the flag, so later security calls are not routed to emulation for a
  // document that never got its hash.
  if (!result) g.EmulateDocument = false;
  return result;
}

bool SetPreliminaryDocumentHashBody(const void* hash, uint8_t size) {
  // The size is checked before the pointer, so a wrong size is logged even when the pointer is
  // null.
  if (size != kHashSize) {
    Log("SetPreliminaryDocumentHash: wrong hash size (" + std::to_string(size) + ").");
    return false;
  }
  if (!hash) return false;
  return SendDocumentHash(TSecurityExport::SetPreliminaryDocumentHash, static_cast<const uint8_t*>(hash));
}

const void* GetSignedDocHashBody(int32_t* status, int32_t* length) {
  ProfilerScope profile("GetSignedDocHash");
  Log("GetSignedDocHash: entering.");
  // Outputs are zeroed and the old answer dropped first, so every early return leaves status 0,
  // length 0 and no earlier signature.
  if (status) *status = 0;
  if (length) *length = 0;
  auto& state = Exports();
  DropAnswer(state.SignedDocHash);
  TSecurityPad routed(TSecurityExport::GetSignedDocHash);
  if (routed.route.AskPad) {
    pvpad::THidInputVGEncrypted& pad = *routed.Pad();
    // Both user input and status are read before deciding; a missing answer returns null with
    // status still 0.
    const uint8_t input = pad.GetUserInput();
    const pvpad::TPadStatus* padStatus = pad.GetStatusNew();
    // An answer that did not come is no signing result.
    if (input == kNoUserInput || !padStatus) {
      Log("GetSignedDocHash: the pad's status or user input could not be read.");
      return static_cast<const void*>(nullptr);
    }
    const uint8_t flag = padStatus->RsaSignStatus == 0 ? kNotSignedFlag : 0;
    std::string signature;
    // The pad is asked for a signature only when user input is nonzero; otherwise the status
    // carries the input and flag with an empty answer, and RetainAnswer yields null.
    if (input != 0) signature = pad.GetSignedDocHash();
    if (status) *status = input | flag;
    return RetainAnswer(state.SignedDocHash, std::move(signature), length);
  }
  if (routed.route.AskEmulation) {
    int32_t emulatedStatus = 0, emulatedLength = 0;
    const void* result = routed.emulation->GetSignedDocHash(emulatedStatus, emulatedLength);
    // After a shut-down, only the signed result is hidden: status kEmulationStatusSigned becomes
    // 0, other statuses pass through unchanged.
    if (routed.Overtaken()) {
      // A signature nobody may read is none; a cancel or a failure still says why.
      result = nullptr;
      if (emulatedStatus == pvpad::kEmulationStatusSigned) emulatedStatus = 0;
    }
    if (status) *status = emulatedStatus;
    if (length) *length = result ? emulatedLength : 0;
    return result;
  }
  return static_cast<const void*>(nullptr);
}

const void* GetEncryptedAesKeyBody(int32_t* length) {
  ProfilerScope profile("GetEncryptedAesKey");
  if (length) *length = 0;
  auto& state = Exports();
  {
    // Both buffers are emptied first, so a failed or emulated call leaves no earlier pad key
    // behind.
    std::scoped_lock hold(state.BufferLock);
    state.EncryptedAesKey.clear();
    state.AesKeyBlock.clear();
  }
  TSecurityPad routed(TSecurityExport::GetEncryptedAesKey);
  if (routed.route.AskPad) {
    std::string key = routed.Pad()->GetEncryptedAesKey();
    std::scoped_lock hold(state.BufferLock);
    state.EncryptedAesKey = std::move(key);
    // The host gets a block of its own, apart from the string read.
    state.AesKeyBlock.assign(state.EncryptedAesKey.begin(), state.EncryptedAesKey.end());
    if (length) *length = int32_t(state.AesKeyBlock.size());
    return state.AesKeyBlock.empty() ? nullptr : static_cast<const void*>(state.AesKeyBlock.data());
  }
  if (routed.route.AskEmulation) {
    int32_t emulatedLength = 0;
    const void* result = routed.emulation->GetEncryptedAesKey(emulatedLength);
    // Emulation answers lost to a shut-down report null with length 0.
    if (routed.Overtaken()) result = nullptr;
    if (length) *length = result ? emulatedLength : 0;
    return result;
  }
  return static_cast<const void*>(nullptr);
}

const void* GetDeviceCertificateBody(int32_t* length) {
  Log("GetDeviceCertificate: entering.");
  if (length) *length = 0;
  int32_t outLen = 0;
  const void* result = nullptr;
  auto& state = Exports();
  // Dropped before routing, so a call answered by emulation does not leave an earlier pad
  // certificate in the buffer.
  DropAnswer(state.DeviceCertificate);
  TSecurityPad routed(TSecurityExport::GetDeviceCertificate);
  if (routed.route.AskPad) {
    Log("GetDeviceCertificate: reading from device.");
    // outLen comes from RetainAnswer, so an empty certificate yields null with length 0.
    result = RetainAnswer(state.DeviceCertificate, routed.Pad()->ReadCertificate(), &outLen);
  } else {
    Log("GetDeviceCertificate: no device, trying emulation.");
    // EmulateDocument stays: the signed hash may still be asked for after
    // the certificate, and must not go to a pad that never got the hash.
    if (routed.route.AskEmulation) {
      result = routed.emulation->GetDeviceCertificate(outLen);
      if (routed.Overtaken()) result = nullptr;
      // Keeps the length at 0 whenever no certificate is handed out.
      if (!result) outLen = 0;
    }
  }
  if (length) *length = outLen;
  Log("GetDeviceCertificate: exiting, Result = 0x" + PointerText(result) + ", outLen = " + std::to_string(outLen) +
      ".");
  return result;
}

// The pad's data id read by `read`; nothing without a pad.
template <class Read>
const void* ReadPadDataId(std::string& buffer, int32_t* length, Read read) {
  // Unlike TSecurityPad, this opens an encrypted pad regardless of routing; the earlier answer is
  // dropped first, so a failed open leaves nothing stale.
  DropAnswer(buffer);
  THidOpenHelperVGEncrypted pad;
  if (!pad.Instance()) return static_cast<const void*>(nullptr);
  return RetainAnswer(buffer, read(*pad.Instance()), length);
}

}  // namespace

extern "C" {

PVBool SetDocumentHash(const void* hash, uint8_t size) {
  return Guarded("SetDocumentHash", PVBool{0}, [&] {
    InitializeDLL();
    // Only stores a copy under ValueLock; no pad or emulation is asked here.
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
    if (!key) return PVBool{0};
    const std::string text(key);
    // A longer key would be cut and unlock by its prefix.
    if (text.size() > kMaxUnlockKey) {
      Log("UnlockDevice: the key is longer than 32 bytes; nothing sent.");
      return PVBool{0};
    }
    // The unlock goes to a V3 pad opener; a failed open returns 0.
    pvpad::THidOpenHelperVGV3 pad;
    return PVBool(pad.Instance() && pad.Instance()->Unlock(text));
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
    // Only AES key sizes of 16, 24 or 32 bytes are accepted; anything else is rejected before any
    // pad or key store is touched.
    if (!key || (size != 16 && size != 24 && size != 32)) return PVBool{0};
    return PVBool(pvpad::WriteHidPadKey(static_cast<const uint8_t*>(key), size));
  });
}

void CalibrateLCD(void) {
  Guarded("CalibrateLCD", [&] {
    InitializeDLL();
    pvpad::THidOpenHelperVG pad;
    if (pad.Instance()) pad.Instance()->Calibrate();
  });
}

PVBool GetDeviceSN(char* dest, int32_t maxLength) {
  return Guarded("GetDeviceSN", PVBool{0}, [&] {
    // InitializeDLL still runs on this early return, as it does on the normal path.
    if (!dest || maxLength < 0) {
      InitializeDLL();
      return PVBool{0};
    }
    // Zero-terminated, at most maxLength characters (at most 255).
    dest[0] = '\0';
    InitializeDLL();
    std::string serial;
    // The limit given to the reader is maxLength clamped to kShortStringMax; the copy below uses
    // the serial's own size, and the terminator is written right after it.
    const bool read = pvpad::ReadPadSerialNumber(uint8_t(std::min<int32_t>(maxLength, kShortStringMax)), serial);
    std::memcpy(dest, serial.data(), serial.size());
    dest[serial.size()] = '\0';
    return PVBool(read);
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
    return GetDeviceCertificateBody(length);
  });
}

const void* GetDevicePublicKey(int32_t* length) {
  return Guarded("GetDevicePublicKey", static_cast<const void*>(nullptr), [&] {
    if (length) *length = 0;
    InitializeDLL();
    return ReadPadDataId(Exports().DevicePublicKey, length,
                       [](pvpad::THidInputVGEncrypted& pad) { return pad.ReadPublicKey(); });
  });
}

const void* GetDeviceNotaryInfo(int32_t* length) {
  return Guarded("GetDeviceNotaryInfo", static_cast<const void*>(nullptr), [&] {
    if (length) *length = 0;
    InitializeDLL();
    // A signature from an image had no pad: there is no notary information.
    if (Globals().globSE.Mode != 0) {
      DropAnswer(Exports().DeviceNotaryInfo);
      return static_cast<const void*>(nullptr);
    }
    return ReadPadDataId(Exports().DeviceNotaryInfo, length,
                       [](pvpad::THidInputVGEncrypted& pad) { return pad.ReadNotaryInfo(); });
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
      // The final hash's result is ignored; when it fails, EmulateDocument is cleared and the
      // signed-hash read below routes as if no emulated document had been set.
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
      // The preliminary hash's result is ignored; the key is read whatever it returned.
      SetPreliminaryDocumentHashBody(hash, size);
    }
    (void)publicKey1;  // SetPublicKey1 takes nothing
    (void)publicKey1Size;
    return GetEncryptedAesKeyBody(length);
  });
}

}  // extern "C"
