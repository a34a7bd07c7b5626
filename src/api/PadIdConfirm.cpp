#include "api/PadIdConfirm.h"

#include <cstring>
#include <string>

#include "api/ExportSupport.h"
#include "devices/hid/HidOpenHelperVGV1.h"
#include "driver/CaptureControl.h"
#include "driver/SyncPidTF.h"
#include "model/DeviceKind.h"
#include "model/ParamStrParser.h"
#include "security/keys/HidKeys.h"
#include "windows/ConfigFormBase.h"

namespace pvpad {
namespace {

TDeviceParams ConfiguredParams() {
  DriverGlobals& g = Globals();
  if (!g.globPSP) return {};
  return WithPSP(g, [](const TParamStrParser& psp) { return psp.Params; });
}

}  // namespace

TPidCaptureOps PadIdCaptureOps() {
  TPidCaptureOps ops;
  ops.StartRead = [] { return StartReadFoo(); };
  ops.StopRead = [](TPadId& pid, GMTStampType& stamp) {
    ::PIDType out{};
    ::stopRead(&out, &stamp);
    std::memcpy(pid.data(), out.bytes, pid.size());
  };
  ops.GetPID = [] {
    uint8_t pid[5];
    return GetPIDold(pid);
  };
  return ops;
}

bool ConfirmPadIdentity() {
  const TDeviceParams params = ConfiguredParams();
  if (!params.HasID) return true;
  if (EncryptedPadKinds.Contains(params.Kind)) {
    Log("getPID: the encrypted pads confirm no identity.");
    return false;
  }
  std::unique_ptr<TSyncPidThreadBase> taker = CreatePidTaker(params, PadIdCaptureOps());
  if (!taker) {
    Log("getPID: no pad object for the pad-ID exchange.");
    return false;
  }
  TSyncPidTF form(std::move(taker));
  return form.ShowModal() == TSyncPidThreadBase::kResultOk;
}

bool WriteHidPadKey(const uint8_t* key, uint8_t size) {
  // The shut-down waits for the exchange through the key's store.
  TConfigWindowRun running;
  const TDeviceParams params = ConfiguredParams();
  if (!FirstGenerationKinds.Contains(params.Kind) || !DriverFactory()) return false;
  // The pad gets no key that the store cannot keep: a pad encrypting under
  // a lost key gives no readable signature again.
  if (!CanStoreHidKey(params.UniqueID)) {
    Log("SetAESKey: the key cannot be stored for this pad; nothing written.");
    return false;
  }
  // The key file's lock before the key goes out, held until it is written:
  // with another program holding it the pad gets nothing.
  const std::unique_ptr<platform::FileLock> storeLock = GetHidKeysStorage().LockForStore();
  if (!storeLock) {
    Log("SetAESKey: the key file is locked by another program; nothing written.");
    return false;
  }
  THidOpenHelperVGV1 opener(*DriverFactory(), params);
  if (!opener.Instance()) return false;
  int result = TSyncPidThreadBase::kResultCancel;
  {
    TSyncPidTF form(std::make_unique<TSyncPidThreadHidWrite>(opener.Instance(), key, size));
    result = form.ShowModal();
  }
  if (result != TSyncPidThreadBase::kResultOk) return false;
  if (params.UniqueID.empty()) {
    // The pad holds the key now, but no serial number can keep it.
    Log("SetAESKey: the pad has no serial number; the key is not stored.");
    return false;
  }
  if (!GetHidKeysStorage().StoreKeyLocked(*storeLock, params.UniqueID,
                                          std::string(reinterpret_cast<const char*>(key), size))) {
    Log("SetAESKey: the pad holds the new key, but it could not be stored.");
    return false;
  }
  return true;
}

}  // namespace pvpad
