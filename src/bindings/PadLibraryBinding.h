#pragma once
// What the bindings of the pad maker's two libraries (pad communication and
// on-pad dialogs) share: loading the file with RTLD_LOCAL, resolving the entry
// points by name in table order, the not-bound error, turning a returned
// exception handle into an EPvException with the library's texts, and the
// text-out rule. A binding adds its entry table and the wrappers around it:
//   - after the six shared entries below, one member per entry in binding
//     order: TEntry<TFName> m_tfName{*this, "Name"} (false as a third
//     argument for an entry that has a field but is never bound);
//   - a wrapper: F f = CheckFunctionLoaded(m_tfName); then
//     CheckExceptionHandle(f(...)), or CallForText for a text result;
//   - Load: LoadModule, the log registration, CallInitialize; Unload (an
//     override): its own steps, CallDeinitialize, UnloadModule.
//
// Every entry returns a 32-bit exception handle, 0 for success. A text result
// comes through "text out": a UTF-16 buffer, its capacity in characters and a
// reply that holds the capacity on entry and the text's length on return.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/PvException.h"

namespace pvpad {

namespace platform {
class DynamicLibrary;
}

// A method of the driver (code and object) receiving one zero-terminated
// UTF-16 log line of a pad-maker library; the object is passed first.
struct TLoggingCallBackProcedure {
  void (*code)(void* object, const char16_t* logText) = nullptr;
  void* object = nullptr;
};

using TExceptionHandle = uint32_t;

// Entry types every pad-maker library has.
using TFInitialize = TExceptionHandle (*)();
using TFDeinitialize = TExceptionHandle (*)();
using TFGetExceptionText = TExceptionHandle (*)(TExceptionHandle p_exceptionHandle, char16_t* p_resultText,
                                                uint32_t p_resultTextSize, uint32_t* reply);
using TFGetExceptionType = TFGetExceptionText;
using TFGetExceptionName = TFGetExceptionText;
using TFGetExceptionMessage = TFGetExceptionText;
using TFGetExceptionCode = TExceptionHandle (*)(TExceptionHandle p_exceptionHandle, uint32_t* reply);

class TPadLibraryBinding {
 public:
  // Capacity passed for a text result; the buffer has room for two more characters.
  static constexpr uint32_t kTextCapacity = 1023;
  static constexpr std::size_t kTextBufferLength = kTextCapacity + 2;
  // Code of the error raised for an entry that is not bound (its name carries
  // it in brackets), and the code of a handle the library cannot describe.
  static constexpr uint32_t kNotLoadedCode = 1;
  static constexpr uint32_t kUndescribedCode = 0xFFFFFFFFu;

  TPadLibraryBinding(const TPadLibraryBinding&) = delete;
  TPadLibraryBinding& operator=(const TPadLibraryBinding&) = delete;

  bool IsDllLoaded() const;
  // Full file name of the loaded library; empty when none is loaded.
  const std::string& CurrentDllName() const { return m_currentDllName; }

  // The exception getters. They do not describe their own failures: a
  // non-zero handle from them raises a std::runtime_error with an empty message.
  std::u16string GetExceptionType(TExceptionHandle p_exceptionHandle);
  uint32_t GetExceptionCode(TExceptionHandle p_exceptionHandle);
  std::u16string GetExceptionName(TExceptionHandle p_exceptionHandle);
  std::u16string GetExceptionMessage(TExceptionHandle p_exceptionHandle);

  // 0 does nothing; any other handle raises EPvException with the library's
  // texts. A text or code the library cannot give is empty or 0xFFFFFFFF.
  void CheckExceptionHandle(TExceptionHandle p_exceptionHandle);

 protected:
  // One entry point: its name, whether loading resolves it, and its address
  // (null while unbound). Entries register themselves with their binding in
  // declaration order, which is the order loading resolves them in.
  class TEntrySlot {
   public:
    TEntrySlot(TPadLibraryBinding& owner, const char* name, bool resolvedOnLoad);
    TEntrySlot(const TEntrySlot&) = delete;
    TEntrySlot& operator=(const TEntrySlot&) = delete;
    const char* Name() const { return m_name; }
    bool IsSet() const { return m_address.load(std::memory_order_acquire) != nullptr; }

   protected:
    void* Address() const { return m_address.load(std::memory_order_acquire); }

   private:
    friend class TPadLibraryBinding;
    const char* m_name;
    bool m_resolvedOnLoad;
    // Written at load and unload, read by calls on any thread.
    std::atomic<void*> m_address{nullptr};
  };

  template <class F>
  class TEntry : public TEntrySlot {
   public:
    TEntry(TPadLibraryBinding& owner, const char* name, bool resolvedOnLoad = true)
        : TEntrySlot(owner, name, resolvedOnLoad) {}
    F Get() const { return reinterpret_cast<F>(Address()); }
  };

  // notLoadedName: the symbolic name of the not-bound error without its code,
  // for example "VGUIDEC_DLL_NOT_LOADED".
  explicit TPadLibraryBinding(std::string notLoadedName);
  virtual ~TPadLibraryBinding();

  // Loading steps 1 to 3: unloads a loaded library, loads the file and
  // resolves the entries in order. Raises "dll not found: " + name, or the
  // function-not-found error of the first missing entry (the module then stays
  // loaded with the entries bound so far).
  void LoadModule(const std::string& p_dllName);
  // A binding's own unloading, called by LoadModule when a library is loaded.
  virtual void Unload() = 0;
  // Clears every entry and the name and frees the module.
  void UnloadModule();
  // As UnloadModule, but keeps the module mapped: for a library that refused
  // to shut down and may still run code of its own.
  void AbandonModule();

  // Raises "dll not loaded" when no module is loaded; the entry's address or null.
  void* ResolveFunction(const char* name) const;

  // The entry's address, or EPvException(type, 1, notLoadedName + "[1]",
  // "function not found:" + label) when it is not bound.
  template <class F>
  F CheckFunctionLoaded(const TEntry<F>& entry, std::string_view label) const {
    F function = entry.Get();
    if (function == nullptr) RaiseNotLoaded(label);
    return function;
  }
  template <class F>
  F CheckFunctionLoaded(const TEntry<F>& entry) const {
    return CheckFunctionLoaded(entry, entry.Name());
  }

  // Calls `call(buffer, capacity, &reply)` for a text result, checks the
  // handle it returns and applies the text-out rule.
  template <class Call>
  std::u16string CallForText(Call&& call) {
    std::u16string buffer(kTextBufferLength, u'\0');
    uint32_t reply = kTextCapacity;
    CheckExceptionHandle(call(buffer.data(), kTextCapacity, &reply));
    return TextOutResult(buffer, reply);
  }

  // The text-out rule: a reply above the capacity gives the empty text,
  // otherwise the buffer up to its first zero character.
  static std::u16string TextOutResult(std::u16string_view buffer, uint32_t reply);

  // For the entries that do not describe their failures (the exception
  // getters, and LogDeviceStatistics of the pad-communication library): a
  // non-zero handle raises a std::runtime_error with an empty message.
  static void CheckPlainResult(TExceptionHandle p_exceptionHandle);

  // Initialize and Deinitialize of the library; they keep track of whether it is initialised.
  void CallInitialize();
  void CallDeinitialize();
  bool LibraryInitialized() const { return m_libraryInitialized; }

  // After a failed load or a refused unload: a library still initialised may
  // run threads of its own and stays mapped, any other is freed.
  void ReleaseModule() noexcept;
  // For destructors: the binding's own Unload, failures logged with `logPrefix`
  // ("TPvPadCom.Destroy"); never throws.
  void UnloadForDestruction(const char* logPrefix) noexcept;
  // The library `fileName` in the folder of the module holding `anchor`.
  // Without a folder the loader would search the system's library path, so
  // that raises "dll not found: " + fileName.
  static std::string LibraryBesideModule(const void* anchor, const char* fileName);

 private:
  // Declared before the entries, which register themselves here.
  std::string m_notLoadedName;
  std::vector<TEntrySlot*> m_entries;
  std::unique_ptr<platform::DynamicLibrary> m_hwndDll;
  std::string m_currentDllName;
  bool m_libraryInitialized = false;

 protected:
  TEntry<TFInitialize> m_tfInitialize{*this, "Initialize"};
  TEntry<TFDeinitialize> m_tfDeinitialize{*this, "Deinitialize"};
  TEntry<TFGetExceptionType> m_tfGetExceptionType{*this, "GetExceptionType"};
  TEntry<TFGetExceptionCode> m_tfGetExceptionCode{*this, "GetExceptionCode"};
  TEntry<TFGetExceptionName> m_tfGetExceptionName{*this, "GetExceptionName"};
  TEntry<TFGetExceptionMessage> m_tfGetExceptionMessage{*this, "GetExceptionMessage"};

 private:
  [[noreturn]] void RaiseNotLoaded(std::string_view label) const;
  std::u16string GetExceptionText(const TEntry<TFGetExceptionText>& entry, TExceptionHandle p_exceptionHandle);
  void ClearEntries();
};

}  // namespace pvpad
