#pragma once
// Owns the one HID pad object the driver talks to: made for a device kind on
// first demand, shared by every further user of the same pad, counted per
// kind and freed when the last user gives it back. The classes per kind come
// from a registration table that the pad generations fill.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devices/hid/HidInputBase.h"
#include "model/DeviceKind.h"
#include "model/DeviceParams.h"

namespace pvpad {

class THidInputVG;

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
  THidInputBase* Get(uint32_t Vid, TDeviceKind HidType, const std::string& Serial);
  THidInputBase* Get(const TDeviceParams& DP) { return Get(DP.HID_VID, DP.Kind, DP.UniqueID); }
  THidInputBase* Get(uint32_t Vid, uint32_t Pid, const std::string& Serial);
  // Null outside its kinds (nothing counted); raises "THidInputFactory.GetVG:
  // unknown object type." when the object is null or of another class.
  THidInputVG* GetVG(const TDeviceParams& DP);
  // The typed getters of the pad generations are built on this.
  template <class T>
  T* GetTyped(const TDeviceParams& DP, TDeviceKindSet kinds, const char* getterName);

  // Gives one use back; null does nothing. Raises "THidInputFactory.Release:
  // instance recreated." for an object that is no longer the current one.
  void Release(THidInputBase* AHidInput);
  void Release();
  bool InstanceCreated();
  THidInputBase* Instance();
  TDeviceKind InstanceType();
  int UsageCount(TDeviceKind kind);

 private:
  std::array<int, kDeviceKindCount> FUsageCount{};
  TDeviceKind FInstanceType = dkNoDevice;
  std::unique_ptr<THidInputBase> FHidInput;
  // Re-entrant: Release() takes it around Release(object).
  std::recursive_mutex FHiCS;
};

template <class T>
T* THidInputFactory::GetTyped(const TDeviceParams& DP, TDeviceKindSet kinds, const char* getterName) {
  if (!kinds.Contains(DP.Kind)) return nullptr;
  THidInputBase* object = Get(DP);
  T* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) {
    // Get counted a use of an object of another class: give it back first.
    if (object != nullptr) Release(object);
    throw std::runtime_error(std::string("THidInputFactory.") + getterName + ": unknown object type.");
  }
  return typed;
}

}  // namespace pvpad
