/*
 * Keeps at most one pad object per factory, made through a process-wide table of makers indexed by
 * device kind. Get builds the object under FHiCS when the factory is empty, or hands out one more
 * use when the kind and serial number match the object held, and each use carries a generation
 * drawn from a process-wide counter. Release checks a use's generation and address against the
 * current object, lowers that kind's count and, at zero, moves the object out so that it is
 * destroyed after FHiCS is left. The typed getters narrow Get's result with dynamic_cast and give
 * the use back when the class does not fit.
 */
#include "devices/hid/HidInputFactory.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "base/FileLog.h"
#include "devices/hid/HidInputVG.h"
#include "devices/hid/HidInputVGEncrypted.h"
#include "devices/hid/HidInputVGV3.h"
#include "devices/hid/HidInputVGTinzelMBase.h"
#include "model/ParamStr.h"

namespace pvpad {

namespace {

// The makers are shared by every factory and guarded by their own lock; Get reaches it through
// MakerOf while it holds FHiCS, so the order is the factory lock first, then the table lock.
struct TClassTable {
  std::mutex lock;
  std::array<THidInputFactory::TMaker, kDeviceKindCount> makers;
};

// A function-local static is built on first use, so a registration that runs during another file's
// static initialization still finds the table ready.
TClassTable& ClassTable() {
  static TClassTable table;
  return table;
}

// Process-wide, so that no two objects of any factory share a generation.
uint64_t NextGeneration() {
  // Pre-incremented from 0, so the first generation is 1 and no real use carries the 0 of a
  // default-constructed THidInputUse.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// Returns a copy of the maker, so Get calls it after the table lock is released; a kind outside
// the table gives an empty function, which Get treats as no class registered.
THidInputFactory::TMaker MakerOf(TDeviceKind kind) {
  if (kind >= kDeviceKindCount) return {};
  TClassTable& table = ClassTable();
  std::scoped_lock guard(table.lock);
  return table.makers[kind];
}

}  // namespace

// The old maker is moved out before the new one is stored, so the caller gets it back and can
// register it again later.
THidInputFactory::TMaker THidInputFactory::RegisterClass(TDeviceKind kind, TMaker maker) {
  if (kind >= kDeviceKindCount) throw std::out_of_range("THidInputFactory.RegisterClass: no such kind");
  TClassTable& table = ClassTable();
  std::scoped_lock guard(table.lock);
  TMaker previous = std::move(table.makers[kind]);
  table.makers[kind] = std::move(maker);
  return previous;
}

THidInputFactory::THidInputFactory() { GetFileLog().AddLine("THidInputFactory.Create: instance created."); }

// Destroying the pad object may throw from its own shut-down; the catch keeps that out of the
// destructor, which is implicitly noexcept.
THidInputFactory::~THidInputFactory() {
  try {
    GetFileLog().AddLine("THidInputFactory.Destroy: destroying...");
    std::scoped_lock guard(FHiCS);
    FHidInput.reset();
    GetFileLog().AddLine("THidInputFactory.Destroy: instance destroyed.");
  } catch (...) {
    // A pad object's own shut-down failed: nothing more to do here.
  }
}

THidInputRef THidInputFactory::Get(uint32_t Vid, TDeviceKind HidType, const std::string& Serial) {
  {
    char line[120];
    // Read under the lock for the log line only; "(unprotected)" is the line's fixed text.
    const void* current = nullptr;
    {
      std::scoped_lock guard(FHiCS);
      current = FHidInput.get();
    }
    std::snprintf(line, sizeof line, "THidInputFactory.Get: entering. FHidInput = 0x%08llX (unprotected).",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(current)));
    GetFileLog().AddLine(line);
  }
  THidInputRef result;
  {
    std::scoped_lock guard(FHiCS);
    // Only an empty factory builds an object, and the maker runs under FHiCS; a maker that returns
    // null leaves the factory empty and counts nothing, so the caller gets a null use.
    if (!FHidInput) {
      TMaker maker = MakerOf(HidType);
      if (maker) {
        std::unique_ptr<THidInputBase> made = maker(Vid, Serial);
        if (made) {
          FHidInput = std::move(made);
          // Each object made gets a fresh generation, so a use left over from an object already
          // freed never matches this one, even when it sits at the same address.
          FGeneration = NextGeneration();
          FInstanceType = HidType;
          ++FUsageCount[HidType];
          result = THidInputRef(FHidInput.get(), FGeneration);
        }
      }
    } else if (FInstanceType == HidType && SameUniqueID(FHidInput->Serial(), Serial)) {
      // One object per pad: another pad of the same kind must wait as another kind does.
      ++FUsageCount[HidType];
      result = THidInputRef(FHidInput.get(), FGeneration);
    }
  }
  GetFileLog().AddLine("THidInputFactory.Get: exiting.");
  return result;
}

THidInputRef THidInputFactory::Get(uint32_t Vid, uint32_t Pid, const std::string& Serial) {
  return Get(Vid, DeviceKindFromIds(Vid, Pid), Serial);
}

THidInputUse<THidInputVG> THidInputFactory::GetVG(const TDeviceParams& DP) {
  return GetTyped<THidInputVG>(DP, PadHidKinds, "GetVG");
}

THidInputUse<THidInputVGEncrypted> THidInputFactory::GetVGEncrypted(const TDeviceParams& DP) {
  return GetTyped<THidInputVGEncrypted>(DP, EncryptedPadKinds, "GetVGEncrypted");
}

THidInputUse<THidInputVGTinzelMBase> THidInputFactory::GetVGTinzelMBase(const TDeviceParams& DP) {
  return GetTyped<THidInputVGTinzelMBase>(DP, TinzelKinds, "GetVGTinzelMBase");
}

THidInputUse<THidInputVGV3> THidInputFactory::GetVGV3(const TDeviceParams& DP) {
  return GetTyped<THidInputVGV3>(DP, TDeviceKindSet{dkVireoGlyphV3}, "GetVGV3");
}

void THidInputFactory::Release(const THidInputRef& AHidInput) {
  if (!AHidInput) return;
  std::unique_ptr<THidInputBase> freed;
  {
    std::scoped_lock guard(FHiCS);
    // Generation and address must both agree with the current object: a use of an earlier object
    // fails here instead of lowering the new object's count.
    if (!FHidInput || AHidInput.Generation() != FGeneration || AHidInput.get() != FHidInput.get())
      throw std::runtime_error("THidInputFactory.Release: instance recreated.");
    // Only the slot of the current kind moves; the clamp keeps that slot from going below zero.
    if (--FUsageCount[FInstanceType] <= 0) {
      FUsageCount[FInstanceType] = 0;
      freed = std::move(FHidInput);
      FInstanceType = dkNoDevice;
    }
  }
  // Outside FHiCS: freeing the pad joins its threads, which may wait for the factory.
  freed.reset();
}

void THidInputFactory::Release() {
  std::scoped_lock guard(FHiCS);
  // Builds a use of the current object, so it always passes the generation check; with no object
  // the use is null and the inner Release returns at once.
  Release(THidInputRef(FHidInput.get(), FGeneration));
}

// Instance takes FHiCS itself; the answer can already be stale once that lock is dropped.
bool THidInputFactory::InstanceCreated() { return Instance() != nullptr; }

THidInputBase* THidInputFactory::Instance() {
  std::scoped_lock guard(FHiCS);
  return FHidInput.get();
}

TDeviceKind THidInputFactory::InstanceType() {
  std::scoped_lock guard(FHiCS);
  return FInstanceType;
}

int THidInputFactory::UsageCount(TDeviceKind kind) {
  std::scoped_lock guard(FHiCS);
  // Kinds outside the table read as zero instead of indexing past the array.
  return kind < kDeviceKindCount ? FUsageCount[kind] : 0;
}

}  // namespace pvpad
