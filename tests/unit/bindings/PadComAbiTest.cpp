// The driver binds the pad-communication library by name through its own
// function-pointer types; each must be the very type of the entry our
// library defines, or a call through it reads the wrong arguments.
#include <gtest/gtest.h>

#include <type_traits>

#include "../../../padcom/PadComApi.h"
#include "bindings/PadLibraryBinding.h"
#include "bindings/PvPadCom.h"

namespace pvpad {
namespace {

// Pairs a binding's function-pointer typedef with the pointer type of the library's exported
// function. Any difference in return type or parameter list stops the build, so a mismatch never
// reaches run time.
template <class Bound, class Defined>
constexpr bool kSame = std::is_same_v<Bound, Defined>;

// The base's entries (every pad-maker library has them).
static_assert(kSame<TFInitialize, decltype(&::Initialize)>);
static_assert(kSame<TFDeinitialize, decltype(&::Deinitialize)>);
static_assert(kSame<TFGetExceptionType, decltype(&::GetExceptionType)>);
static_assert(kSame<TFGetExceptionName, decltype(&::GetExceptionName)>);
static_assert(kSame<TFGetExceptionMessage, decltype(&::GetExceptionMessage)>);
static_assert(kSame<TFGetExceptionCode, decltype(&::GetExceptionCode)>);
static_assert(kSame<TFSayHello, decltype(&::SayHello)>);
// One typedef may serve several entries. All three entries checked against TFReply must therefore
// share one signature.
static_assert(kSame<TFReply, decltype(&::GetDeviceCount)>);
static_assert(kSame<TFReply, decltype(&::EnumerateDevicesStart)>);
static_assert(kSame<TFReply, decltype(&::EnumerateDevicesNext)>);
// TFDeviceText covers both serial number and vendor name, so those two entries must agree in
// signature too.
static_assert(kSame<TFDeviceText, decltype(&::GetSerialNumber)>);
static_assert(kSame<TFDeviceText, decltype(&::GetVendorName)>);
static_assert(kSame<TFDeviceEndPointReply, decltype(&::GetProductId)>);
static_assert(kSame<TFDeviceEndPointText, decltype(&::GetProductName)>);
static_assert(kSame<TFDeviceReply, decltype(&::GetVendorId)>);
static_assert(kSame<TFDeviceReply, decltype(&::GetUsbVersion)>);

// The pad-communication library's own entries.
static_assert(kSame<TFPcRegisterLoggingCallBackProcedure, decltype(&::RegisterLoggingCallBackProcedure)>);
static_assert(kSame<TFPcDeviceValue, decltype(&::SetUsedTransportProtocol)>);
static_assert(kSame<TFPcDeviceReply, decltype(&::GetUsedTransportProtocol)>);
static_assert(kSame<TFPcDeviceReply, decltype(&::GetBytesToSend)>);
static_assert(kSame<TFPcDeviceReply, decltype(&::GetEndPointCount)>);
// SetFeature and WriteFile share TFPcTransferIn, and GetFeature and ReadFile share
// TFPcTransferOut. Each pair must keep identical signatures.
static_assert(kSame<TFPcTransferIn, decltype(&::SetFeature)>);
static_assert(kSame<TFPcTransferOut, decltype(&::GetFeature)>);
static_assert(kSame<TFPcTransferIn, decltype(&::WriteFile)>);
static_assert(kSame<TFPcTransferOut, decltype(&::ReadFile)>);
static_assert(kSame<TFPcSetDataHandler, decltype(&::SetOnDataReceivedHandler)>);
static_assert(kSame<TFPcDeviceEndPointValue, decltype(&::SetDataReceivingEnabled)>);
static_assert(kSame<TFPcDeviceEndPointReply, decltype(&::GetDataPacketsAvailable)>);
static_assert(kSame<TFPcDeviceEndPoint, decltype(&::FlushDataPackets)>);
// Both device-event setters are bound through TFPcSetDeviceHandler.
static_assert(kSame<TFPcSetDeviceHandler, decltype(&::SetOnDeviceArrivedHandler)>);
static_assert(kSame<TFPcSetDeviceHandler, decltype(&::SetOnDeviceRemovedHandler)>);
static_assert(kSame<TFPcNone, decltype(&::TriggerOnDeviceArrivedEvents)>);
static_assert(kSame<TFPcCodeText, decltype(&::TranslateErrorCode)>);
static_assert(kSame<TFPcDevice, decltype(&::LogDeviceStatistics)>);
static_assert(kSame<TFAddVendorId, decltype(&::AddVendorId)>);

// Gives the suite a runtime test to run; all the real checks above happen when this file compiles.
TEST(PadComAbi, TheBoundTypesAreTheLibrarysOwn) { SUCCEED() << "checked at compile time"; }

}  // namespace
}  // namespace pvpad
