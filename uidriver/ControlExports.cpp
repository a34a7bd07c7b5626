// The control API. Refusals become error handles, as in the entry points.
#include <cstring>
#include <new>
#include <string>

#include "EngineError.h"
#include "ErrorStore.h"
#include "UiDriverControl.h"
#include "UiDriverLibrary.h"

using vgui::TEngineError;
using vgui::TErrorCode;
using vgui::Widen;

namespace {

vgui::TUiLibrary& Library() { return vgui::TUiLibrary::Instance(); }

// Runs an export's body and turns the outcome into a handle: 0 on success, or an error handle from
// Library().Fail. Running out of memory returns the store's fixed kOutOfMemoryHandle without
// building a message. Every exception is caught, which keeps the noexcept promise.
template <class Body>
TVgUiHandle Control(const char* entry, Body&& body) noexcept {
  try {
    body();
    return 0;
  } catch (const TEngineError& e) {
    return Library().Fail(e.Code(), entry, e.Message());
  } catch (const std::bad_alloc&) {
    return vgui::TErrorStore::kOutOfMemoryHandle;
  } catch (const std::exception& e) {
    return Library().Fail(TErrorCode::InternalError, entry, Widen(e.what()));
  } catch (...) {
    return Library().Fail(TErrorCode::InternalError, entry, u"unknown failure");
  }
}

std::u16string Text(const char16_t* text, const char* parameter) {
  // A null pointer is refused, while an empty string is accepted.
  if (text == nullptr) throw TEngineError(TErrorCode::InvalidArgument, Widen(parameter) + u" is missing");
  return text;
}

std::string EntryName(const char* entry) {
  if (entry == nullptr) throw TEngineError(TErrorCode::InvalidArgument, u"entry is missing");
  // Only names from the CallControl list may be armed, so a misspelled entry fails here instead of
  // silently never matching.
  if (!vgui::TCallControl::IsEntryName(entry))
    throw TEngineError(TErrorCode::UnknownEntry, u"no entry point " + vgui::Quoted(Widen(entry)));
  return entry;
}

template <class T>
T& Reply(T* reply) {
  if (reply == nullptr) throw TEngineError(TErrorCode::InvalidArgument, u"reply is missing");
  return *reply;
}

}  // namespace

VGUI_API TVgUiHandle VgUiControlPressButton(uint32_t driver, const char16_t* dialogName,
                                            const char16_t* buttonName) {
  // __func__ is the export's own name, which Fail records as the entry.
  return Control(__func__, [&] {
    const std::u16string dialog = Text(dialogName, "dialogName");
    const std::u16string button = Text(buttonName, "buttonName");
    // The log line is written only after PressButton returns; a refused press throws first and
    // logs nothing.
    Library().Engine().PressButton(driver, dialog, button);
    Library().Log(u"vgUiDriver.Control: button " + vgui::Quoted(button) + u" pressed in dialog " +
                  vgui::Quoted(dialog) + u".");
  });
}

VGUI_API TVgUiHandle VgUiControlSetVariable(uint32_t driver, const char16_t* dialogName, const char16_t* stateName,
                                            const char16_t* variableName, const char16_t* value) {
  return Control(__func__, [&] {
    // A null state name becomes empty, which selects the dialog's own variables instead of a
    // state's.
    Library().Engine().UserSetVariable(driver, Text(dialogName, "dialogName"), stateName ? stateName : u"",
                                       Text(variableName, "variableName"), Text(value, "value"));
  });
}

VGUI_API TVgUiHandle VgUiControlFailNext(const char* entry, uint32_t count, const char16_t* type, uint32_t code,
                                         const char16_t* name, const char16_t* message) {
  return Control(__func__, [&] {
    vgui::TErrorRecord record{Text(type, "type"), code, Text(name, "name"), Text(message, "message")};
    // The record's texts are checked even when count is 0, which only disarms the entry.
    Library().Control().FailNext(EntryName(entry), count, std::move(record));
  });
}

VGUI_API TVgUiHandle VgUiControlDelay(const char* entry, uint32_t milliseconds) {
  return Control(__func__, [&] { Library().Control().Delay(EntryName(entry), milliseconds); });
}

VGUI_API TVgUiHandle VgUiControlJournalSize(uint32_t* reply) {
  // Narrowing to 32 bits is lossless, because the journal holds at most kJournalCapacity records.
  return Control(__func__, [&] { Reply(reply) = static_cast<uint32_t>(Library().Control().JournalSize()); });
}

VGUI_API TVgUiHandle VgUiControlJournalEntry(uint32_t index, char* entry, uint32_t entrySize, uint32_t* driver) {
  return Control(__func__, [&] {
    uint32_t& driverOut = Reply(driver);
    if (entry == nullptr || entrySize == 0) throw TEngineError(TErrorCode::InvalidArgument, u"entry is missing");
    auto found = Library().Control().JournalAt(index);
    if (!found) throw TEngineError(TErrorCode::InvalidArgument, u"no journal entry " + Widen(std::to_string(index)));
    // The buffer must hold the name and its terminator: a 12-character name needs entrySize of 13
    // or more, and the copy includes the terminator.
    if (found->entry.size() >= entrySize) throw TEngineError(TErrorCode::InvalidArgument, u"entry buffer too small");
    std::memcpy(entry, found->entry.c_str(), found->entry.size() + 1);
    driverOut = found->driver;
  });
}

VGUI_API TVgUiHandle VgUiControlNewestDriver(uint32_t* reply) {
  return Control(__func__, [&] { Reply(reply) = Library().Engine().NewestDriver(); });
}

VGUI_API TVgUiHandle VgUiControlReset() {
  // Only the journal, failures and delays are cleared; the engine's drivers stay as they are.
  return Control(__func__, [&] { Library().Control().Reset(); });
}
