// The driver binds the dialog library by name through its own function-pointer
// types; each must be the very type of the entry our library defines. This
// program, not the bindings' one, holds the check: the pad-communication
// library defines entries of the same names with other types.
#include <gtest/gtest.h>

#include <type_traits>

#include "../../../uidriver/UiDriverApi.h"
#include "bindings/PadLibraryBinding.h"
#include "bindings/VgUiDriver.h"

namespace pvpad {
namespace {

// True only when the binding's pointer type is exactly the declared type of the global entry. Any
// difference in return type or parameters stops compilation at the matching static_assert.
template <class Bound, class Defined>
constexpr bool kSameEntry = std::is_same_v<Bound, Defined>;

// The base's entries.
static_assert(kSameEntry<TFInitialize, decltype(&::Initialize)>);
static_assert(kSameEntry<TFDeinitialize, decltype(&::Deinitialize)>);
static_assert(kSameEntry<TFGetExceptionType, decltype(&::GetExceptionType)>);
static_assert(kSameEntry<TFGetExceptionName, decltype(&::GetExceptionName)>);
static_assert(kSameEntry<TFGetExceptionMessage, decltype(&::GetExceptionMessage)>);
static_assert(kSameEntry<TFGetExceptionCode, decltype(&::GetExceptionCode)>);
static_assert(kSameEntry<TFSayHello, decltype(&::SayHello)>);
// Several entries share the one pointer type TFReply, so their signatures must be identical to
// each other as well as to the binding.
static_assert(kSameEntry<TFReply, decltype(&::GetDeviceCount)>);
static_assert(kSameEntry<TFReply, decltype(&::EnumerateDevicesStart)>);
static_assert(kSameEntry<TFReply, decltype(&::EnumerateDevicesNext)>);
// TFDeviceText is bound to two entries, so serial number and vendor name must take the same
// parameters.
static_assert(kSameEntry<TFDeviceText, decltype(&::GetSerialNumber)>);
static_assert(kSameEntry<TFDeviceText, decltype(&::GetVendorName)>);
static_assert(kSameEntry<TFDeviceEndPointReply, decltype(&::GetProductId)>);
static_assert(kSameEntry<TFDeviceEndPointText, decltype(&::GetProductName)>);
// Vendor id and USB version share TFDeviceReply. Product id uses a different type,
// TFDeviceEndPointReply.
static_assert(kSameEntry<TFDeviceReply, decltype(&::GetVendorId)>);
static_assert(kSameEntry<TFDeviceReply, decltype(&::GetUsbVersion)>);

// The dialog library's own entries.
static_assert(kSameEntry<TFRegisterLoggingCallBackProcedure, decltype(&::RegisterLoggingCallBackProcedure)>);
// The pairs below bind each binding type to the entry named after it, with the names written
// exactly as declared on each side.
static_assert(kSameEntry<TFTriggerOnDeviceArrivedEvents, decltype(&::TriggerOnDeviceArrivedEvents)>);
static_assert(kSameEntry<TFTranslateErrorCode, decltype(&::TranslateErrorCode)>);
static_assert(kSameEntry<TFLogDeviceStatistics, decltype(&::LogDeviceStatistics)>);
static_assert(kSameEntry<TFGetDialogDriverCount, decltype(&::GetDialogDriverCount)>);
static_assert(kSameEntry<TFEnummerateDialogDriversStart, decltype(&::EnumerateDialogDriversStart)>);
static_assert(kSameEntry<TFEnummerateDialogDriversNext, decltype(&::EnumerateDialogDriversNext)>);
static_assert(kSameEntry<TFCreateDialogDriver, decltype(&::CreateDialogDriver)>);
static_assert(kSameEntry<TFDriverSetConfiguration, decltype(&::DriverSetConfiguration)>);
static_assert(kSameEntry<TFDriverGetDialogId, decltype(&::DriverGetDialogId)>);
static_assert(kSameEntry<TFDriverGetVariableId, decltype(&::DriverGetVariableId)>);
static_assert(kSameEntry<TFDialogGetStateIdByName, decltype(&::DialogGetStateIdByName)>);
static_assert(kSameEntry<TFDialogGetStateIdByType, decltype(&::DialogGetStateIdByType)>);
static_assert(kSameEntry<TFDialogGetCurrentState, decltype(&::DialogGetCurrentState)>);
static_assert(kSameEntry<TFDialogSetCurrentState, decltype(&::DialogSetCurrentState)>);
static_assert(kSameEntry<TFDialogGetVariableId, decltype(&::DialogGetVariableId)>);
static_assert(kSameEntry<TFStateGetVariableId, decltype(&::StateGetVariableId)>);
static_assert(kSameEntry<TFVariableGetValue, decltype(&::VariableGetValue)>);
static_assert(kSameEntry<TFVariableSetValue, decltype(&::VariableSetValue)>);
static_assert(kSameEntry<TFVariableSetValueRaw, decltype(&::VariableSetValueRaw)>);

// The body only records success, because all the checking happens in the static_asserts above. If
// a bound type drifts from its entry, this file stops compiling.
TEST(UiDriverAbi, BoundTypesAreTheLibrarysOwn) { SUCCEED() << "checked at compile time"; }

}  // namespace
}  // namespace pvpad
