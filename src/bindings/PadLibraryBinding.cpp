/*
 * Shared plumbing for the pad-maker library bindings: every TEntry member registers its slot with
 * the binding, and LoadModule fills the slots from the opened module in that order. Wrappers fetch
 * a slot with CheckFunctionLoaded, call it, and pass the returned handle to CheckExceptionHandle.
 * That call turns a non-zero handle into an EPvException by asking the library's own getters for
 * its texts. Unloading clears every slot before the module goes, so later calls raise the
 * not-bound error instead of jumping into freed code. ReleaseModule picks between freeing and
 * abandoning the module by whether Initialize succeeded without a later Deinitialize.
 */
#include "bindings/PadLibraryBinding.h"

#include <algorithm>
#include <stdexcept>

#include "base/FileLog.h"
#include "platform/Codepage.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

namespace pvpad {

namespace {

// Both pad-maker bindings name the kind of their own not-bound error so.
constexpr const char* kNotLoadedType = "PvPadComException";

}  // namespace

TPadLibraryBinding::TEntrySlot::TEntrySlot(TPadLibraryBinding& owner, const char* name, bool resolvedOnLoad)
    : m_name(name), m_resolvedOnLoad(resolvedOnLoad) {
  // Runs during member initialisation, so m_entries must already be constructed; the header
  // declares it before the entry members for that reason.
  owner.m_entries.push_back(this);
}

TPadLibraryBinding::TPadLibraryBinding(std::string notLoadedName) : m_notLoadedName(std::move(notLoadedName)) {}

TPadLibraryBinding::~TPadLibraryBinding() = default;

bool TPadLibraryBinding::IsDllLoaded() const { return m_hwndDll != nullptr; }

void TPadLibraryBinding::LoadModule(const std::string& p_dllName) {
  // A second load first runs the binding's own Unload, which may throw and so stop the new load
  // before anything is replaced.
  if (IsDllLoaded()) Unload();
  m_currentDllName = p_dllName;
  m_hwndDll = platform::DynamicLibrary::Open(p_dllName);
  // On failure the name is cleared again, so CurrentDllName stays empty whenever no module is
  // loaded.
  if (!m_hwndDll) {
    m_currentDllName.clear();
    throw std::runtime_error("dll not found: " + p_dllName);
  }
  for (TEntrySlot* entry : m_entries) {
    // Slots built with false as the third argument keep a null address here and raise the
    // not-bound error if called.
    if (!entry->m_resolvedOnLoad) continue;
    void* address = ResolveFunction(entry->m_name);
    if (address == nullptr) {
      throw std::runtime_error(std::string("function \"") + entry->m_name + "\" not found: in \"" +
                               m_currentDllName + "\"");
    }
    // On a missing entry the loop stops at it: earlier slots stay bound and the module stays open,
    // so the caller must release it.
    entry->m_address.store(address, std::memory_order_release);
  }
}

void* TPadLibraryBinding::ResolveFunction(const char* name) const {
  if (!m_hwndDll) throw std::runtime_error("dll not loaded");
  return m_hwndDll->Symbol(name);
}

void TPadLibraryBinding::ClearEntries() {
  for (TEntrySlot* entry : m_entries) entry->m_address.store(nullptr, std::memory_order_release);
  m_currentDllName.clear();
}

void TPadLibraryBinding::UnloadModule() {
  ClearEntries();
  m_hwndDll.reset();
}

void TPadLibraryBinding::AbandonModule() {
  ClearEntries();
  // Unmapping code that may still run would crash.
  if (m_hwndDll) m_hwndDll->KeepLoaded();
  m_hwndDll.reset();
}

void TPadLibraryBinding::RaiseNotLoaded(std::string_view label) const {
  throw EPvException(kNotLoadedType, kNotLoadedCode,
                     m_notLoadedName + "[" + std::to_string(kNotLoadedCode) + "]",
                     "function not found:" + std::string(label));
}

std::u16string TPadLibraryBinding::TextOutResult(std::u16string_view buffer, uint32_t reply) {
  // A reply above the capacity means the text did not fit; for example, 2000 returns the empty
  // text whatever the buffer holds.
  if (reply > kTextCapacity) return {};
  // A library that wrote past the capacity still ends at the buffer's end.
  std::u16string_view text = buffer.substr(0, std::min<std::size_t>(buffer.size(), kTextBufferLength));
  // The length comes from the first zero, not from the reply: "abc\0" with reply 3 gives "abc".
  // Without a zero the text is cut at 1023 characters.
  std::size_t end = text.find(u'\0');
  if (end == std::u16string_view::npos) end = std::min<std::size_t>(text.size(), kTextCapacity);
  return std::u16string(text.substr(0, end));
}

std::u16string TPadLibraryBinding::GetExceptionText(const TEntry<TFGetExceptionText>& entry,
                                                    TExceptionHandle p_exceptionHandle) {
  TFGetExceptionText function = CheckFunctionLoaded(entry);
  std::u16string buffer(kTextBufferLength, u'\0');
  uint32_t reply = kTextCapacity;
  // A failing getter throws here with an empty message rather than recursing into
  // CheckExceptionHandle.
  CheckPlainResult(function(p_exceptionHandle, buffer.data(), kTextCapacity, &reply));
  return TextOutResult(buffer, reply);
}

std::u16string TPadLibraryBinding::GetExceptionType(TExceptionHandle p_exceptionHandle) {
  return GetExceptionText(m_tfGetExceptionType, p_exceptionHandle);
}

std::u16string TPadLibraryBinding::GetExceptionName(TExceptionHandle p_exceptionHandle) {
  return GetExceptionText(m_tfGetExceptionName, p_exceptionHandle);
}

std::u16string TPadLibraryBinding::GetExceptionMessage(TExceptionHandle p_exceptionHandle) {
  return GetExceptionText(m_tfGetExceptionMessage, p_exceptionHandle);
}

uint32_t TPadLibraryBinding::GetExceptionCode(TExceptionHandle p_exceptionHandle) {
  TFGetExceptionCode function = CheckFunctionLoaded(m_tfGetExceptionCode);
  uint32_t reply = 0;
  CheckPlainResult(function(p_exceptionHandle, &reply));
  return reply;
}

void TPadLibraryBinding::CheckExceptionHandle(TExceptionHandle p_exceptionHandle) {
  if (p_exceptionHandle == 0) return;
  // Each part on its own: what the library cannot tell stays empty.
  auto text = [&](std::u16string (TPadLibraryBinding::*getter)(TExceptionHandle)) -> std::string {
    try {
      return platform::Utf16ToUtf8((this->*getter)(p_exceptionHandle));
    } catch (...) {
      return {};
    }
  };
  std::string type = text(&TPadLibraryBinding::GetExceptionType);
  std::string name = text(&TPadLibraryBinding::GetExceptionName);
  uint32_t code = kUndescribedCode;
  try {
    code = GetExceptionCode(p_exceptionHandle);
  } catch (...) {
    code = kUndescribedCode;
  }
  std::string message = text(&TPadLibraryBinding::GetExceptionMessage);
  // Always throws for a non-zero handle, even when every text is empty and the code is 0xFFFFFFFF.
  throw EPvException(std::move(type), code, std::move(name), std::move(message));
}

void TPadLibraryBinding::CheckPlainResult(TExceptionHandle p_exceptionHandle) {
  if (p_exceptionHandle != 0) throw std::runtime_error("");
}

void TPadLibraryBinding::CallInitialize() {
  TFInitialize function = CheckFunctionLoaded(m_tfInitialize);
  CheckExceptionHandle(function());
  // Set only after Initialize returned 0, because CheckExceptionHandle throws first on failure.
  m_libraryInitialized = true;
}

void TPadLibraryBinding::CallDeinitialize() {
  TFDeinitialize function = CheckFunctionLoaded(m_tfDeinitialize);
  CheckExceptionHandle(function());
  m_libraryInitialized = false;
}

void TPadLibraryBinding::ReleaseModule() noexcept {
  if (!IsDllLoaded()) return;
  if (m_libraryInitialized) {
    // An initialised library may still run threads inside the module, so it is kept mapped instead
    // of freed.
    AbandonModule();
    m_libraryInitialized = false;
  } else {
    UnloadModule();
  }
}

void TPadLibraryBinding::UnloadForDestruction(const char* logPrefix) noexcept {
  try {
    try {
      Unload();
    } catch (const std::exception& e) {
      GetFileLog().AddLine(std::string(logPrefix) + ": exception. " + e.what());
    } catch (...) {
      GetFileLog().AddLine(std::string(logPrefix) + ": exception. unknown exception");
    }
  } catch (...) {
  }
}

std::string TPadLibraryBinding::LibraryBesideModule(const void* anchor, const char* fileName) {
  std::string module = platform::ModulePath(anchor);
  std::size_t slash = module.rfind('/');
  if (slash == std::string::npos) throw std::runtime_error(std::string("dll not found: ") + fileName);
  // The slash is kept: a module at "/opt/pad/libdrv.so" with fileName "x.so" gives
  // "/opt/pad/x.so".
  return module.substr(0, slash + 1) + fileName;
}

}  // namespace pvpad
