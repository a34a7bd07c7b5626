// The library's entry points: each checks its arguments, runs against the
// current state and turns any failure into an exception handle.
#include <cstring>
#include <string>

#include "Errors.h"
#include "PadComApi.h"
#include "PadComLibrary.h"
#include "VirtualHidPad.h"
#include "sidelib/Utf.h"

using namespace padcom;

namespace {

// Converts UTF-8 texts from the library to the UTF-16 that the text-out entries return.
std::u16string Utf16(const std::string& utf8) { return pvpad::sidelib::Utf8ToUtf16(utf8); }

// Runs an entry's body and returns 0 on success or a new error handle, so no exception leaves an
// entry. Catch order matters: TPcUndescribable derives from TPcError and must be caught first to
// be stored as undescribable, while other standard exceptions and unknown throws are recorded as
// kErrInternal.
template <class F>
TPcHandle Guard(F&& body) noexcept {
  try {
    body();
    return 0;
  } catch (const TPcUndescribable& e) {
    return Errors().Add(e, false);
  } catch (const TPcError& e) {
    return Errors().Add(e, true);
  } catch (const std::exception& e) {
    return Errors().Add(TPcError(kErrInternal, "PVPCEC_INTERNAL[7]", e.what()), true);
  } catch (...) {
    return Errors().Add(TPcError(kErrInternal, "PVPCEC_INTERNAL[7]", "unknown failure"), true);
  }
}

// Rejects a null pointer argument with kErrInvalidParameter and names it in the message, e.g.
// "reply is null".
void Need(const void* pointer, const char* what) {
  if (pointer == nullptr) Fail(kErrInvalidParameter, std::string(what) + " is null");
}

// The returned shared reference keeps the library alive for the whole call even if Deinitialize
// runs meanwhile; with no library the call fails with kErrNotInitialized.
std::shared_ptr<TPadComLibrary> Lib() {
  std::shared_ptr<TPadComLibrary> library = Library();
  if (!library) Fail(kErrNotInitialized, "library not initialized");
  return library;
}

// Runs the device's BeforeCall hook, so any entry using Dev can fail there before doing its own
// work.
std::shared_ptr<TDevice> Dev(uint32_t device) {
  std::shared_ptr<TDevice> d = Lib()->Find(device);
  d->BeforeCall();
  return d;
}

// Unlike Dev this skips BeforeCall, and it accepts only pads whose dynamic type is TVirtualHidPad;
// any other device fails with kErrInvalidDevice.
std::shared_ptr<TVirtualHidPad> Virtual(uint32_t device) {
  auto pad = std::dynamic_pointer_cast<TVirtualHidPad>(Lib()->Find(device));
  if (!pad) Fail(kErrInvalidDevice, "not a virtual pad: " + std::to_string(device));
  return pad;
}

// Text out: at most `size` characters and a zero; reply gets the full length.
void TextOut(const std::u16string& text, char16_t* buffer, uint32_t size, uint32_t* reply) {
  // Both pointers are checked before anything is written.
  Need(reply, "reply");
  Need(buffer, "text buffer");
  // Copies at most size characters: a 10-character text with size 4 copies 4 and puts the zero at
  // buffer[4], so the buffer needs size+1 units, while reply still reports 10, the full length.
  const std::size_t n = std::min<std::size_t>(text.size(), size);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  *reply = static_cast<uint32_t>(text.size());
}

// Shared by the three text getters; the member pointer picks which string of the record is
// returned. Unknown, evicted and undescribable handles all fail with kErrInvalidParameter, which
// in turn yields a new handle.
TPcHandle Describe(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply, std::string TErrorRecord::*field) {
  return Guard([&] {
    TErrorRecord record;
    if (!Errors().Find(h, record)) Fail(kErrInvalidParameter, "unknown exception handle");
    TextOut(Utf16(record.*field), text, size, reply);
  });
}

}  // namespace

TPcHandle Initialize() {
  return Guard([] {
    // Creating the library only when none exists keeps the same library and its devices across
    // repeated Initialize calls.
    if (!Library()) SetLibrary(std::make_shared<TPadComLibrary>());
  });
}

// Dropping the library and every stored error means earlier error handles no longer describe;
// calls that already hold the library through Lib keep it until they return.
TPcHandle Deinitialize() {
  return Guard([] {
    SetLibrary(nullptr);
    Errors().Clear();
  });
}

// Type holds the same kErrorType text in every record.
TPcHandle GetExceptionType(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply) {
  return Describe(h, text, size, reply, &TErrorRecord::Type);
}
TPcHandle GetExceptionName(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply) {
  return Describe(h, text, size, reply, &TErrorRecord::Name);
}
TPcHandle GetExceptionMessage(TPcHandle h, char16_t* text, uint32_t size, uint32_t* reply) {
  return Describe(h, text, size, reply, &TErrorRecord::Message);
}
// Same lookup as Describe, but the numeric code is returned instead of a text.
TPcHandle GetExceptionCode(TPcHandle h, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    TErrorRecord record;
    if (!Errors().Find(h, record)) Fail(kErrInvalidParameter, "unknown exception handle");
    *reply = record.Code;
  });
}

TPcHandle RegisterLoggingCallBackProcedure(TPcLogCode p_code, void* p_data) {
  return Guard([&] { SetLog(p_code, p_data); });
}

TPcHandle SayHello(const char16_t* p_someText, char16_t* text, uint32_t size, uint32_t* reply) {
  return Guard([&] {
    std::u16string answer = u"Hello from libpvPadCom";
    // A null or empty argument gives the bare greeting; otherwise the text is appended after a
    // colon.
    if (p_someText != nullptr && *p_someText != 0) answer += u": " + std::u16string(p_someText);
    TextOut(answer, text, size, reply);
  });
}

TPcHandle GetDeviceCount(uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Lib()->Count();
  });
}
TPcHandle EnumerateDevicesStart(uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Lib()->EnumerateStart();
  });
}
TPcHandle EnumerateDevicesNext(uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Lib()->EnumerateNext();
  });
}

TPcHandle GetSerialNumber(uint32_t p_device, char16_t* text, uint32_t size, uint32_t* reply) {
  return Guard([&] { TextOut(Utf16(Dev(p_device)->Serial()), text, size, reply); });
}
TPcHandle GetProductId(uint32_t p_device, uint32_t p_endPointId, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Dev(p_device)->EndPoint(p_endPointId).ProductId;
  });
}
TPcHandle GetProductName(uint32_t p_device, uint32_t p_endPointId, char16_t* text, uint32_t size, uint32_t* reply) {
  return Guard([&] { TextOut(Utf16(Dev(p_device)->EndPoint(p_endPointId).ProductName), text, size, reply); });
}
TPcHandle GetVendorId(uint32_t p_device, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Dev(p_device)->VendorId();
  });
}
TPcHandle GetVendorName(uint32_t p_device, char16_t* text, uint32_t size, uint32_t* reply) {
  return Guard([&] { TextOut(Utf16(Dev(p_device)->VendorName()), text, size, reply); });
}
// Only the low 16 bits of the release are returned, e.g. 0x12345 gives 0x2345.
TPcHandle GetUsbVersion(uint32_t p_device, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Dev(p_device)->Release() & 0xFFFF;
  });
}
// HID only: the transport protocol is fixed and nothing waits to be sent.
TPcHandle SetUsedTransportProtocol(uint32_t p_device, uint32_t p_newProtocol) {
  return Guard([&] {
    // Validates the device and runs its hook; after that, 0 is the only protocol accepted.
    Dev(p_device);
    if (p_newProtocol != 0) Fail(kErrInvalidParameter, "unsupported transport protocol");
  });
}
TPcHandle GetUsedTransportProtocol(uint32_t p_device, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    // Called only to validate the device; the answer is fixed at 0.
    Dev(p_device);
    *reply = 0;
  });
}
TPcHandle GetBytesToSend(uint32_t p_device, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    // Validates the device only; with HID nothing is pending, so the answer is 0.
    Dev(p_device);
    *reply = 0;
  });
}
TPcHandle GetEndPointCount(uint32_t p_device, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Dev(p_device)->EndPointCount();
  });
}

TPcHandle SetFeature(uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_src, uint32_t p_srcLength,
                     uint32_t* reply) {
  return Guard([&] {
    Need(p_src, "source");
    Dev(p_device)->SetFeature(p_endPointId, p_src, p_srcLength);
    // The reply is optional here, and when given it echoes the source length rather than a count
    // from the backend.
    if (reply != nullptr) *reply = p_srcLength;
  });
}
TPcHandle GetFeature(uint32_t p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength,
                     uint32_t* reply) {
  return Guard([&] {
    Need(p_dst, "destination");
    Need(reply, "reply");
    // A zero-length destination is refused before the device is looked up, so this fails even for
    // an unknown device.
    if (p_dstLength == 0) Fail(kErrInvalidParameter, "empty feature buffer");
    *reply = Dev(p_device)->GetFeature(p_endPointId, p_dst, p_dstLength) ? 1 : 0;
  });
}
// The reply is 1 when the backend's WriteOutput returns true, else 0.
TPcHandle WriteFile(uint32_t p_device, uint32_t p_endPointId, const uint8_t* p_src, uint32_t p_srcLength,
                    uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = Dev(p_device)->WriteOutput(p_endPointId, p_src, p_srcLength) ? 1 : 0;
  });
}
// Input reports come through the data-received handler only.
TPcHandle ReadFile(uint32_t p_device, uint32_t p_endPointId, uint8_t* p_dst, uint32_t p_dstLength, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    // Validates the device and interface only; nothing is read and the reply is always 0.
    Dev(p_device)->EndPoint(p_endPointId);
    (void)p_dst;
    (void)p_dstLength;
    *reply = 0;
  });
}

TPcHandle SetOnDataReceivedHandler(uint32_t p_device, uint32_t p_endPointId, TPcDataReceivedCode p_code,
                                   void* p_data) {
  // Clearing the callback also clears the user data, so no data pointer is kept without a handler.
  return Guard([&] { Dev(p_device)->Channel(p_endPointId).SetHandler(p_code, p_code ? p_data : nullptr); });
}
TPcHandle SetDataReceivingEnabled(uint32_t p_device, uint32_t p_endPointId, uint32_t p_enabled) {
  return Guard([&] {
    std::shared_ptr<TDevice> d = Dev(p_device);
    TInputChannel& channel = d->Channel(p_endPointId);
    // On enable the channel is switched on before the backend starts reading; on disable the
    // backend stops first and the channel is switched off afterwards.
    if (p_enabled != 0) {
      channel.SetEnabled(true);
      d->InputEnabled(p_endPointId, true);
    } else {
      d->InputEnabled(p_endPointId, false);
      channel.SetEnabled(false);
    }
  });
}
// Reports how many packets the channel holds, after the same device and interface checks.
TPcHandle GetDataPacketsAvailable(uint32_t p_device, uint32_t p_endPointId, uint32_t* p_result) {
  return Guard([&] {
    Need(p_result, "result");
    *p_result = Dev(p_device)->Channel(p_endPointId).Available();
  });
}
// Empties the channel's queue, after the same device and interface checks.
TPcHandle FlushDataPackets(uint32_t p_device, uint32_t p_endPointId) {
  return Guard([&] { Dev(p_device)->Channel(p_endPointId).Flush(); });
}

// Arrival and removal events are not raised; only removing a handler is accepted.
TPcHandle SetOnDeviceArrivedHandler(TPcDeviceChangedCode p_code, void*) {
  return Guard([&] {
    // A null handler succeeds without effect; any real handler is refused.
    if (p_code != nullptr) Fail(kErrInvalidParameter, "device events are not supported");
  });
}
TPcHandle SetOnDeviceRemovedHandler(TPcDeviceChangedCode p_code, void*) {
  return Guard([&] {
    if (p_code != nullptr) Fail(kErrInvalidParameter, "device events are not supported");
  });
}
// Only checks that the library is initialized; no events are raised.
TPcHandle TriggerOnDeviceArrivedEvents() {
  return Guard([] { Lib(); });
}
TPcHandle TranslateErrorCode(uint32_t erorrCode, char16_t* text, uint32_t size, uint32_t* reply) {
  // No lookup is made: any code becomes "error " followed by its decimal value, e.g. 5 gives
  // "error 5".
  return Guard([&] { TextOut(u"error " + Utf16(std::to_string(erorrCode)), text, size, reply); });
}
#ifndef PVPADCOM_WITHOUT_STATISTICS
TPcHandle LogDeviceStatistics(uint32_t p_device) {
  return Guard([&] {
    std::shared_ptr<TDevice> d = Dev(p_device);
    // Logs only the interface count, e.g. "device 3: 2 interfaces"; Dev also runs the device's
    // BeforeCall hook first.
    Log("device " + std::to_string(p_device) + ": " + std::to_string(d->EndPointCount()) + " interfaces");
  });
}
#endif

TPcHandle AddVendorId(uint32_t p_vendorId) {
  return Guard([&] { Lib()->AddVendorId(p_vendorId); });
}

TPcHandle PvVirtualLoad(const char* path) {
  return Guard([&] {
    // A null path falls back to the PVPADCOM_VIRTUAL environment variable, and when that is unset
    // too the call fails as a null parameter.
    const char* file = path != nullptr ? path : std::getenv("PVPADCOM_VIRTUAL");
    Need(file, "virtual pads file");
    Lib()->LoadVirtual(file);
  });
}
TPcHandle PvVirtualInputReport(uint32_t p_device, uint32_t p_endPointId, const uint8_t* data, uint32_t length) {
  return Guard([&] {
    Need(data, "data");
    // A false result from Push is reported as an I/O error whose message says receiving is not
    // enabled.
    if (!Virtual(p_device)->Channel(p_endPointId).Push(data, length)) Fail(kErrIo, "receiving not enabled");
  });
}
TPcHandle PvVirtualSetAnswerDelay(uint32_t p_device, uint32_t milliseconds) {
  return Guard([&] { Virtual(p_device)->SetAnswerDelay(milliseconds); });
}
TPcHandle PvVirtualInjectFault(uint32_t p_device, uint32_t kind, uint32_t count) {
  return Guard([&] { Virtual(p_device)->InjectFault(kind, count); });
}
TPcHandle PvVirtualGetCommand(uint32_t p_device, uint32_t index, uint8_t* data, uint32_t capacity, uint32_t* length,
                              uint64_t* stampMicros) {
  return Guard([&] {
    Need(length, "length");
    Need(stampMicros, "stamp");
    std::vector<uint8_t> bytes;
    // stampMicros is filled by Command directly, and an index without a command fails with
    // kErrInvalidParameter.
    if (!Virtual(p_device)->Command(index, bytes, *stampMicros)) Fail(kErrInvalidParameter, "no such command");
    *length = static_cast<uint32_t>(bytes.size());
    // length always gives the full command size while the copy takes min(capacity, size) bytes,
    // e.g. a 12-byte command with capacity 8 copies 8 and reports 12; with data null only the size
    // is returned.
    if (data != nullptr) std::memcpy(data, bytes.data(), std::min<std::size_t>(capacity, bytes.size()));
  });
}
TPcHandle PvVirtualCommandCount(uint32_t p_device, uint32_t* reply) {
  return Guard([&] {
    Need(reply, "reply");
    *reply = static_cast<uint32_t>(Virtual(p_device)->CommandCount());
  });
}
TPcHandle PvVirtualSetSerial(uint32_t p_device, const char* serial) {
  return Guard([&] {
    Need(serial, "serial");
    Virtual(p_device)->SetSerial(serial);
  });
}
TPcHandle PvVirtualSetClock(uint32_t p_device, int64_t secondsSince2000, uint32_t none) {
  // Any nonzero value of none is passed on as true.
  return Guard([&] { Virtual(p_device)->SetClock(secondsSince2000, none != 0); });
}
TPcHandle PvVirtualGetCommandRoute(uint32_t p_device, uint32_t index, uint32_t* endPoint, uint32_t* route) {
  return Guard([&] {
    Need(endPoint, "endPoint");
    Need(route, "route");
    // Both outputs are written by CommandRoute, and an unknown index fails with
    // kErrInvalidParameter.
    if (!Virtual(p_device)->CommandRoute(index, *endPoint, *route)) Fail(kErrInvalidParameter, "no such command");
  });
}
TPcHandle PvVirtualFindDevice(const char* serial, uint32_t* handle) {
  return Guard([&] {
    Need(serial, "serial");
    Need(handle, "handle");
    *handle = Lib()->FindVirtual(serial);
  });
}
TPcHandle PvVirtualSetValue(uint32_t p_device, uint32_t key, int64_t value) {
  return Guard([&] { Virtual(p_device)->SetValue(key, value); });
}
TPcHandle PvVirtualSetData(uint32_t p_device, uint32_t key, const uint8_t* data, uint32_t length) {
  return Guard([&] {
    // Null data is allowed only with length 0, which stores an empty vector.
    if (length > 0) Need(data, "data");
    Virtual(p_device)->SetData(key, std::vector<uint8_t>(data, data + length));
  });
}
TPcHandle PvVirtualGetData(uint32_t p_device, uint32_t key, uint8_t* data, uint32_t capacity, uint32_t* length) {
  return Guard([&] {
    Need(length, "length");
    const std::vector<uint8_t> bytes = Virtual(p_device)->GetData(key);
    *length = static_cast<uint32_t>(bytes.size());
    // Same full-length reply and truncated copy as PvVirtualGetCommand; passing data null asks for
    // the size only.
    if (data != nullptr) std::memcpy(data, bytes.data(), std::min<std::size_t>(capacity, bytes.size()));
  });
}
TPcHandle PvVirtualSetFile(uint32_t p_device, const char* name, uint32_t id, const uint8_t* data, uint32_t length) {
  return Guard([&] {
    Need(name, "name");
    // As in PvVirtualSetData, null data is accepted only with length 0.
    if (length > 0) Need(data, "data");
    Virtual(p_device)->SetFile(name, id, std::vector<uint8_t>(data, data + length));
  });
}
TPcHandle PvVirtualGetNamedBitmap(uint32_t p_device, const char* name, uint32_t* width, uint32_t* height,
                                  uint16_t* codes, uint32_t capacity) {
  return Guard([&] {
    Need(name, "name");
    Need(width, "width");
    Need(height, "height");
    std::vector<uint16_t> pixels;
    Virtual(p_device)->GetNamedBitmap(name, *width, *height, pixels);
    // capacity counts 16-bit codes, not bytes: min(capacity, pixel count) codes are copied at 2
    // bytes each, while width and height come from the pad.
    if (codes != nullptr) std::memcpy(codes, pixels.data(), std::min<std::size_t>(capacity, pixels.size()) * 2);
  });
}
TPcHandle PvVirtualQueueAnswer(uint32_t p_device, const uint8_t* data, uint32_t length) {
  return Guard([&] {
    Need(data, "data");
    // The raw answer bytes are handed to the pad as they are; only null data is refused here.
    Virtual(p_device)->QueueRawAnswer(data, length);
  });
}
TPcHandle PvVirtualStickInterface(uint32_t p_device, uint32_t p_endPointId, uint32_t milliseconds) {
  return Guard([&] { Virtual(p_device)->StickInterface(p_endPointId, milliseconds); });
}
TPcHandle PvVirtualWaitPlayback(uint32_t p_device, uint32_t timeoutMs, uint32_t* idle) {
  return Guard([&] {
    Need(idle, "idle");
    // Holding the pad in a local keeps it alive for the whole wait even if the library drops it
    // meanwhile.
    std::shared_ptr<TVirtualHidPad> pad = Virtual(p_device);
    *idle = pad->WaitPlayback(timeoutMs) ? 1 : 0;
  });
}

TPcHandle PvVirtualWaitHold(uint32_t p_device, uint32_t count, uint32_t timeoutMs, uint32_t* reached) {
  return Guard([&] {
    Need(reached, "reached");
    // reached is 1 when WaitHolds returns true within timeoutMs, else 0.
    std::shared_ptr<TVirtualHidPad> pad = Virtual(p_device);
    *reached = pad->WaitHolds(count, timeoutMs) ? 1 : 0;
  });
}
