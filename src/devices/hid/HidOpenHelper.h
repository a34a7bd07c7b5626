#pragma once
// Scoped openers for the exported functions: each borrows the configured
// pad's object from the factory, typed as its export needs, opens the pad
// when nobody has it open, and on destruction closes what it opened and gives
// the object back. A null Instance() means no pad of the needed kind.
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVG.h"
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
  // Opens the borrowed object unless it is open; a failed open (false or an
  // exception) gives it back. Returns the object to keep, or null.
  THidInputBase* OpenBorrowed(THidInputBase* borrowed);
  // Closes what was opened here and gives the object back; never throws.
  void Finish() noexcept;

  bool FNeedClose = false;
  THidInputFactory& m_factory;
};

// One leaf per class: T the class, Getter the factory's typed getter.
template <class T, T* (*Getter)(THidInputFactory&, const TDeviceParams&)>
class THidOpenHelper : public THidOpenHelperBase {
 public:
  // The configured pad (globPSP) and the driver's factory (globHIF).
  THidOpenHelper();
  THidOpenHelper(THidInputFactory& factory, const TDeviceParams& params) : THidOpenHelperBase(factory) {
    if (!PadHidKinds.Contains(params.Kind)) return;
    T* borrowed = Getter(factory, params);
    FInstance = static_cast<T*>(OpenBorrowed(borrowed));
  }
  ~THidOpenHelper() override { Finish(); }
  THidInputBase* GetInstance() const override { return FInstance; }
  T* Instance() const { return FInstance; }

 private:
  T* FInstance = nullptr;
};

// The configured pad's parameters and the driver's factory, for the default openers.
const TDeviceParams& ConfiguredPadParams();
THidInputFactory& DriverFactory();

template <class T, T* (*Getter)(THidInputFactory&, const TDeviceParams&)>
THidOpenHelper<T, Getter>::THidOpenHelper() : THidOpenHelper(DriverFactory(), ConfiguredPadParams()) {}

inline THidInputVG* GetVGOf(THidInputFactory& factory, const TDeviceParams& DP) { return factory.GetVG(DP); }
using THidOpenHelperVG = THidOpenHelper<THidInputVG, &GetVGOf>;
// The generations add their leaves the same way, e.g.
//   using THidOpenHelperVGV3 = THidOpenHelper<THidInputVGV3, &GetVGV3Of>;

}  // namespace pvpad
