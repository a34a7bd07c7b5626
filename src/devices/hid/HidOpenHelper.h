#pragma once
// Scoped openers for the exported functions: each borrows the configured
// pad's object from the factory, typed as its export needs, opens the pad
// when nobody has it open, and on destruction closes what it opened and gives
// the object back. A null Instance() means no pad of the needed kind.
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVG.h"
#include "devices/hid/HidInputVGEncrypted.h"
#include "devices/hid/HidInputVGTinzelMBase.h"
#include "devices/hid/HidInputVGV3.h"
#include "model/DeviceParams.h"

namespace pvpad {

class THidOpenHelperBase {
 public:
  virtual ~THidOpenHelperBase() = default;
  THidOpenHelperBase(const THidOpenHelperBase&) = delete;
  THidOpenHelperBase& operator=(const THidOpenHelperBase&) = delete;
  virtual THidInputBase* GetInstance() const = 0;
  bool NeedClose() const { return FNeedClose; }

 protected:
  explicit THidOpenHelperBase(THidInputFactory& factory) : m_factory(factory) {}
  // Opens the borrowed object unless it is open, counting this use of it; a
  // failed open (false or an exception) gives it back. True when the use is
  // kept (in FUse).
  bool OpenBorrowed(const THidInputRef& borrowed);
  // Gives the open use back (the last user closes what a user opened) and
  // the object to the factory; never throws.
  void Finish() noexcept;

  bool FNeedClose = false;  // this opener opened the pad
  THidInputFactory& m_factory;
  THidInputRef FUse;  // the use given back at the end
};

// One leaf per class: T the class, Getter the factory's typed getter.
template <class T, THidInputUse<T> (*Getter)(THidInputFactory&, const TDeviceParams&)>
class THidOpenHelper : public THidOpenHelperBase {
 public:
  // The configured pad (globPSP) and the driver's factory (globHIF).
  THidOpenHelper();
  THidOpenHelper(THidInputFactory& factory, const TDeviceParams& params) : THidOpenHelperBase(factory) {
    if (!PadHidKinds.Contains(params.Kind)) return;
    const THidInputUse<T> borrowed = Getter(factory, params);
    if (OpenBorrowed(borrowed)) FInstance = borrowed.get();
  }
  ~THidOpenHelper() override { Finish(); }
  THidInputBase* GetInstance() const override { return FInstance; }
  T* Instance() const { return FInstance; }

 private:
  T* FInstance = nullptr;
};

// The configured pad's parameters and the driver's factory, for the default openers.
// A copy, taken under PSPLock.
TDeviceParams ConfiguredPadParams();
THidInputFactory& RequiredFactory();

template <class T, THidInputUse<T> (*Getter)(THidInputFactory&, const TDeviceParams&)>
THidOpenHelper<T, Getter>::THidOpenHelper() : THidOpenHelper(RequiredFactory(), ConfiguredPadParams()) {}

inline THidInputUse<THidInputVG> GetVGOf(THidInputFactory& factory, const TDeviceParams& DP) {
  return factory.GetVG(DP);
}
using THidOpenHelperVG = THidOpenHelper<THidInputVG, &GetVGOf>;
inline THidInputUse<THidInputVGEncrypted> GetVGEncryptedOf(THidInputFactory& factory, const TDeviceParams& DP) {
  return factory.GetVGEncrypted(DP);
}
using THidOpenHelperVGEncrypted = THidOpenHelper<THidInputVGEncrypted, &GetVGEncryptedOf>;
inline THidInputUse<THidInputVGV3> GetVGV3Of(THidInputFactory& factory, const TDeviceParams& DP) {
  return factory.GetVGV3(DP);
}
using THidOpenHelperVGV3 = THidOpenHelper<THidInputVGV3, &GetVGV3Of>;
inline THidInputUse<THidInputVGTinzelMBase> GetVGTinzelMBaseOf(THidInputFactory& factory, const TDeviceParams& DP) {
  return factory.GetVGTinzelMBase(DP);
}
using THidOpenHelperVGTinzelMBase = THidOpenHelper<THidInputVGTinzelMBase, &GetVGTinzelMBaseOf>;

}  // namespace pvpad
