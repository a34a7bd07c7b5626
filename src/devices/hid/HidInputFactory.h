#pragma once
// Owns the one HID pad object the driver talks to: made for a device kind on
// first demand, shared by every further user of the same pad, counted per
// kind and freed when the last user gives it back. The classes per kind come
// from a registration table that the pad generations fill.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "devices/hid/HidInputBase.h"
#include "model/DeviceKind.h"
#include "model/DeviceParams.h"

namespace pvpad {

class THidInputVG;
class THidInputVGEncrypted;
class THidInputVGV3;
class THidInputVGTinzelMBase;
class THidInputFactory;

// One use of the factory's object: the object and the generation it was made
// in. Generations are never reused, so a late Release of a freed object is
// told from the next object even when that one got the same address. Only
// the factory makes uses; a plain pointer cannot be given back.
template <class T>
class THidInputUse {
 public:
  THidInputUse() = default;
  THidInputUse(std::nullptr_t) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  THidInputUse(const THidInputUse<U>& other) : FObject(other.get()), FGeneration(other.Generation()) {}
  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  operator T*() const { return FObject; }
  uint64_t Generation() const { return FGeneration; }

 private:
  friend class THidInputFactory;
  THidInputUse(T* object, uint64_t generation) : FObject(object), FGeneration(generation) {}
  T* FObject = nullptr;
  uint64_t FGeneration = 0;
};
using THidInputRef = THidInputUse<THidInputBase>;

class THidInputFactory {
 public:
  // Makes the object of one kind from the request's vendor id and serial number.
  using TMaker = std::function<std::unique_ptr<THidInputBase>(uint32_t Vid, const std::string& Serial)>;
  // Sets the class of a kind for every factory (an empty maker removes it);
  // returns the maker it replaces.
  static TMaker RegisterClass(TDeviceKind kind, TMaker maker);

  THidInputFactory();
  ~THidInputFactory();
  THidInputFactory(const THidInputFactory&) = delete;
  THidInputFactory& operator=(const THidInputFactory&) = delete;

  // The shared object, or null: no class for the kind, or the factory holds
  // another pad (another kind, or the same kind with another serial number).
  THidInputRef Get(uint32_t Vid, TDeviceKind HidType, const std::string& Serial);
  THidInputRef Get(const TDeviceParams& DP) { return Get(DP.HID_VID, DP.Kind, DP.UniqueID); }
  THidInputRef Get(uint32_t Vid, uint32_t Pid, const std::string& Serial);
  // Null outside its kinds (nothing counted); raises "THidInputFactory.GetVG:
  // unknown object type." when the object is null or of another class.
  THidInputUse<THidInputVG> GetVG(const TDeviceParams& DP);
  // Kinds 9 to 17, and 9 only; the same rules, their own exception texts.
  THidInputUse<THidInputVGEncrypted> GetVGEncrypted(const TDeviceParams& DP);
  THidInputUse<THidInputVGV3> GetVGV3(const TDeviceParams& DP);
  // Kinds 11, 12, 14, 15 (the colour pads).
  THidInputUse<THidInputVGTinzelMBase> GetVGTinzelMBase(const TDeviceParams& DP);
  // The typed getters of the pad generations are built on this.
  template <class T>
  THidInputUse<T> GetTyped(const TDeviceParams& DP, TDeviceKindSet kinds, const char* getterName);

  // Gives one use back; null does nothing. Raises "THidInputFactory.Release:
  // instance recreated." for a use of an object that is no longer the
  // current one (another generation, whatever its address).
  void Release(const THidInputRef& AHidInput);
  void Release();
  bool InstanceCreated();
  THidInputBase* Instance();
  TDeviceKind InstanceType();
  int UsageCount(TDeviceKind kind);

 private:
  std::array<int, kDeviceKindCount> FUsageCount{};
  TDeviceKind FInstanceType = dkNoDevice;
  std::unique_ptr<THidInputBase> FHidInput;
  uint64_t FGeneration = 0;  // of FHidInput
  // Re-entrant: Release() takes it around Release(object).
  std::recursive_mutex FHiCS;
};

template <class T>
THidInputUse<T> THidInputFactory::GetTyped(const TDeviceParams& DP, TDeviceKindSet kinds, const char* getterName) {
  if (!kinds.Contains(DP.Kind)) return nullptr;
  const THidInputRef object = Get(DP);
  T* typed = dynamic_cast<T*>(object.get());
  if (typed == nullptr) {
    // Get counted a use of an object of another class: give it back first.
    if (object) Release(object);
    throw std::runtime_error(std::string("THidInputFactory.") + getterName + ": unknown object type.");
  }
  return THidInputUse<T>(typed, object.Generation());
}

// The driver's input factory (the HID family's), null outside start-up and
// shut-down; the family selector defines it.
THidInputFactory* DriverFactory();

}  // namespace pvpad
