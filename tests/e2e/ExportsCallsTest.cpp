// Every exported function called through dlopen of the built library with no
// pad configured: none crashes, each answers its documented failure value,
// and host buffers are never written past what the caller allowed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ExportTables.h"
#include "HostText.h"
#include "PVPad.h"
#include "pvpad_version.h"

namespace pvpad::test {
namespace {

// Loaded once and kept, as a host keeps the driver: the library's unload
// path deliberately leaves the pad-maker libraries' objects in place, which
// a dlclose at exit would report as leaks.
void* Library() {
  // The function-local static runs dlopen once, however many test parameters call Library.
  // RTLD_NOW resolves every reference at load time, so an unresolved import fails here and not
  // partway through a row. A failed load stays null, and every later call records the failure
  // again.
  static void* const handle = dlopen(BuiltLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) ADD_FAILURE() << "dlopen: " << dlerror();
  return handle;
}

// Looks up an export by name and casts it to the type the header declares for it, so each call in
// the rows is checked against the header's signature. A missing export throws, and the
// parameterized test reports that as a failure naming the function.
template <class F>
F* Fn(const char* name) {
  void* lib = Library();
  void* sym = lib ? dlsym(lib, name) : nullptr;
  if (!sym) throw std::runtime_error(std::string(name) + " is not exported");
  return reinterpret_cast<F*>(sym);
}
// Passes the declaration's type and the name as a string: PV(Is256Pad) gives a pointer typed like
// ::Is256Pad.
#define PV(name) Fn<decltype(::name)>(#name)


// A buffer with capacity plus a guard byte the library must not touch.
struct Guarded {
  // bytes[0] holds the text's length and the characters follow, the length-prefixed form the
  // exports read and write. Every other byte starts as 0xA5, so a write past capacity shows at
  // bytes[capacity + 1].
  explicit Guarded(int32_t capacity, const std::string& initial = "") : capacity(capacity) {
    bytes.fill(0xA5);
    bytes[0] = static_cast<unsigned char>(initial.size());
    std::memcpy(bytes.data() + 1, initial.data(), initial.size());
  }
  unsigned char* data() { return bytes.data(); }
  // The guard sits just past the length byte and capacity characters: a capacity of 4 checks
  // bytes[5].
  bool GuardIntact() const { return bytes[size_t(capacity) + 1] == 0xA5; }
  std::string text() const { return Str(bytes.data()); }
  int32_t capacity;
  // With 258 bytes, the length byte, the characters and the guard fit for any capacity up to 256.
  std::array<unsigned char, 258> bytes;
};

// Fixed bytes passed as hash or key data. The rows vary the length passed with them.
const std::array<uint8_t, 32> kHash = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The pixels are static and zero-filled, so the pointer in the returned descriptor stays valid
// after return.
PVBitmap SmallBitmap() {
  static const uint8_t pixels[4 * 2] = {};
  return PVBitmap{sizeof(PVBitmap), 2, 2, 4, 8, pixels};
}

void Nothing() {}
// A dialog-run callback that always answers 1.
PVBool KeepRunning(PVDialogHandle, intptr_t) { return 1; }

// Used where a non-zero handle must be refused. Those rows expect failure results and outputs left
// as they were.
constexpr PVDialogHandle kNoDialog = 0x7FFFFFFF;
// Option 34 reads the packed version word, which the GetDriverLong row checks, so a non-zero
// answer shows the library answered.
void StartLibrary() { EXPECT_NE(PV(GetDriverLong)(34), 0); }

struct Row {
  const char* name;
  std::function<void()> check;
};

// Built once. The parameter range, the test names and each test index into this same vector, so a
// row's position is its test index.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"FinalizeDLL", [] {
         // Both argument values are accepted in turn, and a second shut-down directly after the
         // first must not raise an error.
         PV(FinalizeDLL)(0);
         PV(FinalizeDLL)(1);
         EXPECT_EQ(PV(GetPVPadError)(), 0);  // starts again after the shut-down
       }},
      {"startCapture", [] {
         Text reserved = Short("");
         Guarded settings(255, "old settings");
         // The settings buffer is filled beforehand, so the test can see that the call overwrote
         // it. With no pad stored, the call answers 0.
         EXPECT_EQ(PV(startCapture)(reserved.data(), 1, 0, 1, 1, settings.data(), settings.capacity), 0);
         EXPECT_EQ(settings.text(), "") << "nothing stored: the registry empties the settings";
         EXPECT_EQ(PV(GetPVPadError)(), 0);
       }},
      {"checkConnectedPad", [] {
         Guarded settings(255);
         // A null command text is accepted, and the answer is 0 without a pad.
         EXPECT_EQ(PV(checkConnectedPad)(nullptr, 0, 1, 0, settings.data(), settings.capacity), 0);
       }},
      {"configurePad", [] {
         Text none = Short("");
         Guarded settings(255);
         // An empty command text is refused with 0.
         EXPECT_EQ(PV(configurePad)(none.data(), 0, 0, 0, settings.data(), settings.capacity), 0);
         // Store and load through the registry, the load cut to a small capacity.
         Text save = Short("registry-save"), load = Short("Registry-Load");
         // Stores this settings text, so the load below has something to return.
         Guarded stored(255, "0000000000000000001no pad");
         EXPECT_EQ(PV(configurePad)(save.data(), 0, 0, 0, stored.data(), stored.capacity), 1);
         Guarded small(4, "xxxx");
         // The load into a 4-character buffer is cut to the stored text's first four characters,
         // "0000", and the guard at bytes[5] stays 0xA5.
         EXPECT_EQ(PV(configurePad)(load.data(), 0, 0, 0, small.data(), small.capacity), 1);
         EXPECT_EQ(small.text(), "0000");
         EXPECT_TRUE(small.GuardIntact());
         Guarded empty(255);
         // Saving an empty buffer removes the stored settings again.
         PV(configurePad)(save.data(), 0, 0, 0, empty.data(), empty.capacity);
       }},
      {"stopCapture", [] {
         PIDType pid;
         GMTStampType stamp;
         // Every byte is 0xFF first, so a years value of 0 afterwards shows the call wrote the
         // stamp.
         std::memset(&stamp, 0xFF, sizeof stamp);
         EXPECT_EQ(PV(stopCapture)(&pid, &stamp, 1), 1);
         EXPECT_EQ(stamp.years, 0);
         // Null outputs with a last argument of 0 still answer 1.
         EXPECT_EQ(PV(stopCapture)(nullptr, nullptr, 0), 1);
       }},
      {"stopRead", [] {
         PIDType pid;
         GMTStampType stamp;
         EXPECT_EQ(PV(stopRead)(&pid, &stamp), 1);
       }},
      {"isRedorAvailable", [] {
         Text empty = Short(""), some = Short("0000000000000000001no pad");
         // Empty text, a settings text and null all answer 0 without a pad.
         EXPECT_EQ(PV(isRedorAvailable)(empty.data()), 0);
         EXPECT_EQ(PV(isRedorAvailable)(some.data()), 0);
         EXPECT_EQ(PV(isRedorAvailable)(nullptr), 0);
       }},
      {"Is256Pad", [] { EXPECT_EQ(PV(Is256Pad)(), 0); }},
      {"Ignore256Pad", [] { PV(Ignore256Pad)(); }},
      {"RegisterBigButtonHandler", [] {
         // A null handler is accepted after a real one.
         PV(RegisterBigButtonHandler)(&Nothing);
         PV(RegisterBigButtonHandler)(nullptr);
       }},
      {"RegisterSmallButtonHandler", [] {
         PV(RegisterSmallButtonHandler)(&Nothing);
         PV(RegisterSmallButtonHandler)(nullptr);
       }},
      {"startRead", [] { EXPECT_EQ(PV(startRead)(), 0); }},
      {"clearBioData", [] { PV(clearBioData)(); }},
      {"framesAvailable", [] { EXPECT_EQ(PV(framesAvailable)(), 0); }},
      {"getFrame", [] {
         TDataFrame frame;
         // Every byte is 0x5A, so an untouched frame shows as FrameNumber 0x5A5A5A5A.
         std::memset(&frame, 0x5A, sizeof frame);
         PV(getFrame)(&frame);
         EXPECT_EQ(frame.FrameNumber, 0x5A5A5A5Au) << "no frame: the caller's frame stays unchanged";
       }},
      {"getBioData", [] {
         PIDType pid;
         GMTStampType stamp;
         // The count starts at 7, so its reset to 0 shows the call wrote it. Both a null array of
         // size 0 and a two-frame array give 0 frames.
         int32_t count = 7;
         PV(getBioData)(&pid, &stamp, &count, nullptr, 0);
         EXPECT_EQ(count, 0);
         TDataFrame frames[2];
         PV(getBioData)(&pid, &stamp, &count, frames, 2);
         EXPECT_EQ(count, 0);
       }},
      {"getBioDataArray", [] {
         PIDType pid;
         GMTStampType stamp;
         int32_t count = 7;
         // The block starts at a local sentinel. The call must replace it with null, not leave the
         // old pointer in place.
         TDataFrame sentinel{};
         TDataFrame* block = &sentinel;
         PV(getBioDataArray)(&pid, &stamp, &count, &block);
         EXPECT_EQ(count, 0);
         EXPECT_EQ(block, nullptr);
       }},
      {"getBioDataArrayItem", [] {
         TDataFrame frames[4];
         // Items are found by plain indexing into the caller's array. A null array gives null.
         EXPECT_EQ(PV(getBioDataArrayItem)(frames, 0), &frames[0]);
         EXPECT_EQ(PV(getBioDataArrayItem)(frames, 3), &frames[3]);
         EXPECT_EQ(PV(getBioDataArrayItem)(nullptr, 3), nullptr);
       }},
      {"freeBioDataArray", [] {
         TDataFrame foreign{};
         TDataFrame* block = &foreign;
         // This block was never handed out by the library, so freeing it, even twice, must leave
         // the caller's pointer alone. A null pointer-to-pointer is accepted too.
         PV(freeBioDataArray)(&block);
         PV(freeBioDataArray)(&block);
         EXPECT_EQ(block, &foreign) << "the caller's variable is not changed";
         PV(freeBioDataArray)(nullptr);
       }},
      {"getBioDataArrayEx", [] {
         int32_t count = 7;
         TDataFrameEx sentinel{};
         TDataFrameEx* block = &sentinel;
         PV(getBioDataArrayEx)(nullptr, nullptr, &count, &block);
         EXPECT_EQ(count, 0);
         EXPECT_EQ(block, nullptr);
       }},
      {"getBioDataArrayItemEx", [] {
         TDataFrameEx frames[4];
         // Index 3 lands 72 bytes in, so the export steps in 24-byte items: 3 × 24 = 72.
         EXPECT_EQ(reinterpret_cast<char*>(PV(getBioDataArrayItemEx)(frames, 3)) -
                       reinterpret_cast<char*>(frames), 72);
         EXPECT_EQ(PV(getBioDataArrayItemEx)(nullptr, 0), nullptr);
       }},
      {"freeBioDataArrayEx", [] {
         TDataFrameEx foreign{};
         TDataFrameEx* block = &foreign;
         PV(freeBioDataArrayEx)(&block);
         EXPECT_EQ(block, &foreign);
       }},
      {"GetBioDataString", [] { EXPECT_NE(PV(GetBioDataString)(), nullptr); }},
      {"registerCanvas", [] {
         uint32_t pixels[100 * 50] = {};
         // A canvas of 100 × 50 pixels of 32 bits, with 400-byte rows (100 × 4), registered at 10,
         // 20.
         PVCanvas canvas{sizeof(PVCanvas), 100, 50, 400, 32, pixels, nullptr, nullptr, nullptr, nullptr};
         PV(registerCanvas)(&canvas, 10, 20, 100, 50);
         PV(unRegisterCanvas)();
         PVCanvas shortDescriptor = canvas;
         // A size field of 4, smaller than the struct, checks that a too-short descriptor is
         // handled without a crash.
         shortDescriptor.size = 4;
         PV(registerCanvas)(&shortDescriptor, 0, 0, 1, 1);
         // A null canvas is accepted. The final unregister follows both of the extra register
         // calls.
         PV(registerCanvas)(nullptr, 0, 0, 0, 0);
         PV(unRegisterCanvas)();
       }},
      {"unRegisterCanvas", [] { PV(unRegisterCanvas)(); }},
      {"ReadPreviewImage", [] {
         int32_t length = 5;
         // The length starts at 5, so its reset to 0 is visible. A null length pointer is
         // accepted.
         EXPECT_EQ(PV(ReadPreviewImage)(0, 100, 50, &length), nullptr);
         EXPECT_EQ(length, 0);
         EXPECT_EQ(PV(ReadPreviewImage)(1, 100, 50, nullptr), nullptr);
       }},
      {"ReadHighResBitmap", [] {
         // Each type, including -1 and 2, answers null with a length of 0.
         for (int32_t type : {0, 1, -1, 2}) {
           int32_t length = 5;
           EXPECT_EQ(PV(ReadHighResBitmap)(type, &length), nullptr) << type;
           EXPECT_EQ(length, 0) << type;
         }
         EXPECT_EQ(PV(ReadHighResBitmap)(0, nullptr), nullptr);
       }},
      {"ReadHighResBitmapBase64", [] {
         // The text result is an empty string, not null.
         const char* text = PV(ReadHighResBitmapBase64)(0);
         ASSERT_NE(text, nullptr);
         EXPECT_STREQ(text, "");
       }},
      {"StartSignWithImage", [] {
         PVBitmap bitmap = SmallBitmap();
         EXPECT_EQ(PV(StartSignWithImage)(&bitmap), 0);
         Text name{};
         PV(GetDriverString)(0, name.data());
         // Reading string 0 gives the device name, which must be "no pad" again.
         EXPECT_EQ(Str(name.data()), "no pad") << "a refused image capture leaves the sign mode";
       }},
      {"SetDriverOptions", [] {
         // Giving 0x18000 reads back as 0x8000: with both bits set, option word 0 keeps 0x8000 and
         // drops 0x10000. SetDriverLong shows the same.
         PV(SetDriverOptions)(0x18000, 0);
         EXPECT_EQ(PV(GetDriverLong)(0), 0x8000);
         // Flag 0x10 with a value of 7 sets option 1 to 7. The call below puts it back to 0.
         PV(SetDriverOptions)(0x10, 7);
         EXPECT_EQ(PV(GetDriverLong)(1), 7);
         PV(SetDriverOptions)(0x10, 0);
       }},
      {"SetDriverLong", [] {
         PV(SetDriverLong)(0, 0x10000);
         EXPECT_EQ(PV(GetDriverLong)(0), 0x10000);
         PV(SetDriverLong)(0, 0x18000);
         EXPECT_EQ(PV(GetDriverLong)(0), 0x8000);
         // Option 5 stores the value and reads it back.
         PV(SetDriverLong)(5, 1234);
         EXPECT_EQ(PV(GetDriverLong)(5), 1234);
         PV(SetDriverLong)(56, 1);
         // Ids 56 and 0xFFFFFFFF are accepted without a crash. Their effect is not read.
         PV(SetDriverLong)(0xFFFFFFFFu, 1);
         PV(SetDriverLong)(2, reinterpret_cast<intptr_t>(&Nothing));
         EXPECT_EQ(PV(GetDriverLong)(2), 0) << "handlers are set, never read back";
         // The closing calls clear the handler, leave option 5 at 2000 and put option 0 back to
         // 0x10, the start value the GetDriverLong row checks.
         PV(SetDriverLong)(2, 0);
         PV(SetDriverLong)(5, 2000);
         PV(SetDriverLong)(0, 0x10);
       }},
      {"GetDriverLong", [] {
         EXPECT_EQ(PV(GetDriverLong)(0), 0x10) << "option word 0 starts as 0x10";
         // Option 6 reads 2. Ids 100 and 0xFFFFFFFF read 0.
         EXPECT_EQ(PV(GetDriverLong)(6), 2);
         EXPECT_EQ(PV(GetDriverLong)(100), 0);
         EXPECT_EQ(PV(GetDriverLong)(0xFFFFFFFFu), 0);
         // No pad configured: the dimensions of no device.
         EXPECT_EQ(PV(GetDriverLong)(14), 0);
         EXPECT_EQ(PV(GetDriverLong)(16), 4443);
         EXPECT_EQ(PV(GetDriverLong)(21), 0);
         EXPECT_EQ(PV(GetDriverLong)(32), 0);
         EXPECT_EQ(PV(GetDriverLong)(48), 0);
         EXPECT_EQ(PV(GetDriverLong)(55), 0);
         // The version packs into one word with the major number in the upper 16 bits: major 3 and
         // minor 2 read as 0x30002.
         EXPECT_EQ(PV(GetDriverLong)(34), intptr_t((PVPAD_VERSION_MAJOR << 16) | PVPAD_VERSION_MINOR));
         EXPECT_EQ(PV(GetDriverLong)(35), intptr_t((PVPAD_VERSION_PATCH << 16) | PVPAD_VERSION_TWEAK));
       }},
      {"SetDriverString", [] {
         // Every SetDriverString call in this row answers 0, whatever the id or value. Id 4 is
         // stored and read back, and null empties it.
         EXPECT_EQ(PV(SetDriverString)(4, "document"), 0);
         Text text{};
         PV(GetDriverString)(4, text.data());
         EXPECT_EQ(Str(text.data()), "document");
         EXPECT_EQ(PV(SetDriverString)(4, nullptr), 0);
         PV(GetDriverString)(4, text.data());
         EXPECT_EQ(Str(text.data()), "");
         EXPECT_EQ(PV(SetDriverString)(99, "x"), 0);
         // Ids 5, 6 and 7 each accept a value, null and the empty string.
         for (uint32_t id : {5u, 6u, 7u}) {
           EXPECT_EQ(PV(SetDriverString)(id, "A9C4,0601,name"), 0) << id;
           EXPECT_EQ(PV(SetDriverString)(id, nullptr), 0) << id;
           EXPECT_EQ(PV(SetDriverString)(id, ""), 0) << id;
         }
       }},
      {"GetDriverString", [] {
         // The "stale" prefill shows each result overwrites the buffer: id 0 gives the device
         // name, and ids 3 and 1000 give empty text.
         Text text = Short("stale");
         PV(GetDriverString)(0, text.data());
         EXPECT_EQ(Str(text.data()), "no pad");
         PV(GetDriverString)(3, text.data());
         EXPECT_EQ(Str(text.data()), "");
         PV(GetDriverString)(1000, text.data());
         EXPECT_EQ(Str(text.data()), "");
         // 255 characters are the most a result holds.
         const std::string longText(300, 'a');
         PV(SetDriverString)(4, longText.c_str());
         PV(GetDriverString)(4, text.data());
         // 300 characters go in, but the length byte reads 255, the longest a one-byte length can
         // give.
         EXPECT_EQ(text[0], 255);
         PV(SetDriverString)(4, "");
         // Id 4 is emptied again, and a null result buffer is accepted.
         PV(GetDriverString)(0, nullptr);
       }},
      {"GetDriverStringA", [] {
         EXPECT_STREQ(PV(GetDriverStringA)(0), "no pad");
         EXPECT_STREQ(PV(GetDriverStringA)(99), "");
       }},
      {"SetDriverBin", [] {
         const uint8_t key[4] = {1, 2, 3, 4};
         // Covers null data with a size of 4, a negative size, unknown id 77, and id 0 with and
         // without data.
         PV(SetDriverBin)(2, key, 4);
         PV(SetDriverBin)(2, nullptr, 4);
         PV(SetDriverBin)(2, key, -5);
         PV(SetDriverBin)(77, key, 4);
         PV(SetDriverBin)(0, key, 4);  // the emulation's key data
         PV(SetDriverBin)(0, nullptr, 0);
         // Resource bytes: none stored without a name, and any data is copied.
         PV(SetDriverBin)(1, key, 4);
         PV(SetDriverString)(6, "PVPAD_TEST_RESOURCE");
         PV(SetDriverBin)(1, key, 4);
         PV(SetDriverBin)(1, nullptr, 4);
         PV(SetDriverBin)(1, key, -5);
         PV(SetDriverString)(6, "");
       }},
      {"GetPVPadError", [] { EXPECT_EQ(PV(GetPVPadError)(), 0); }},
      {"GetSensorSize", [] {
         TSensorSize size;
         std::memset(&size, 0xFF, sizeof size);
         // Every byte is 0xFF first. MaxX and VertDPI differing from the fill value show the
         // struct was written, and MinX ≤ MaxX shows the box is ordered.
         PV(GetSensorSize)(&size);
         // No pad configured: the box of the model table's row for no device,
         // written whole.
         EXPECT_NE(size.MaxX, 0xFFFF);
         EXPECT_NE(size.VertDPI, 0xFFFF);
         EXPECT_LE(size.MinX, size.MaxX);
         PV(GetSensorSize)(nullptr);
       }},
      {"GetDeviceClock", [] {
         PVSystemTime time{};
         time.wYear = 1999;
         // Without a pad the call answers 0, and the year set beforehand, 1999, stays.
         EXPECT_EQ(PV(GetDeviceClock)(&time), 0);
         EXPECT_EQ(time.wYear, 1999);
       }},
      {"SetDeviceClock", [] {
         Text code = Short("code");
         PVSystemTime time{2024, 1, 1, 1, 0, 0, 0, 0};
         PV(SetDeviceClock)(code.data(), &time);
         PV(SetDeviceClock)(nullptr, nullptr);
       }},
      {"GetDeviceFirmwareVersion", [] {
         THidInputVGEncryptedFirmwareVersion version{};
         EXPECT_EQ(PV(GetDeviceFirmwareVersion)(0, &version), 0);
         EXPECT_EQ(PV(GetDeviceFirmwareVersion)(1, &version), 0);
       }},
      {"OverrideKey", [] {
         const uint8_t key[4] = {1, 2, 3, 4};
         // Ids 2 and -1 are refused with 0. Ids 0 and 1 are accepted with 1, and null password and
         // alias strings are allowed.
         EXPECT_EQ(PV(OverrideKey)(2, key, 4, "pw", "alias"), 0);
         EXPECT_EQ(PV(OverrideKey)(-1, key, 4, "pw", "alias"), 0);
         EXPECT_EQ(PV(OverrideKey)(0, key, 4, "pw", "alias"), 1);
         EXPECT_EQ(PV(OverrideKey)(1, key, 4, nullptr, nullptr), 1);
         // No data or no size drops the overrides: the built-in root again.
         EXPECT_EQ(PV(OverrideKey)(0, nullptr, 4, "pw", "alias"), 1);
         EXPECT_EQ(PV(OverrideKey)(1, key, 0, "pw", "alias"), 1);
         EXPECT_EQ(PV(OverrideKey)(1, key, -4, "pw", "alias"), 1);
       }},
      {"enumPorts", [] {
         // 256 rows of 256 bytes on the heap, all 0x33 first, so each row must be rewritten to
         // "0".
         auto ports = std::make_unique<unsigned char[][256]>(256);
         std::memset(ports.get(), 0x33, 256 * 256);
         PV(enumPorts)(ports.get());
         for (int i = 0; i < 256; ++i) ASSERT_EQ(Str(ports[i]), "0") << i;
         PV(enumPorts)(nullptr);
       }},
      {"setCom", [] { PV(setCom)(3); }},
      {"checkCom", [] {
         Guarded answer(255);
         // "no pad" fits capacity 255. Capacity 2 cuts it to "no" and leaves the guard at
         // bytes[3]. Null is accepted, and capacity -1 leaves the earlier "abc" untouched.
         PV(checkCom)(250, answer.data(), answer.capacity);
         EXPECT_EQ(answer.text(), "no pad");
         Guarded small(2);
         PV(checkCom)(250, small.data(), small.capacity);
         EXPECT_EQ(small.text(), "no");
         EXPECT_TRUE(small.GuardIntact());
         PV(checkCom)(250, nullptr, 255);
         Guarded negative(3, "abc");
         PV(checkCom)(250, negative.data(), -1);
         EXPECT_EQ(negative.text(), "abc");
       }},
      {"setPadType", [] {
         Text type = Short("Pad with LCD");
         PV(setPadType)(type.data());
         PV(setPadType)(nullptr);
       }},
      {"setPID", [] {
         PIDType pid{{1, 2, 3, 4, 5}};
         PV(setPID)(&pid, nullptr);
         PV(setPID)(nullptr, nullptr);
       }},
      {"getPID", [] {
         PIDType set{{1, 2, 3, 4, 5}}, got{{9, 9, 9, 9, 9}};
         // An identity is set first, so the zero in got.bytes[0] comes from the call, not from an
         // earlier state.
         PV(setPID)(&set, nullptr);
         EXPECT_EQ(PV(getPID)(&got, nullptr), 1) << "a pad without identity confirms at once";
         EXPECT_EQ(got.bytes[0], 0) << "the identity is reset before it is asked";
       }},
      {"GetRegistryPadSettings", [] {
         Text result = Short("stale");
         // The "stale" prefill shows an empty result is written. A null buffer is accepted.
         PV(GetRegistryPadSettings)(result.data());
         EXPECT_EQ(Str(result.data()), "");
         PV(GetRegistryPadSettings)(nullptr);
       }},
      {"getPadSettings", [] {
         Text settings = Short(""), result = Short("stale");
         PV(getPadSettings)(settings.data(), nullptr, result.data());
         EXPECT_EQ(Str(result.data()), "");
       }},
      {"setPadSettings", [] {
         Text settings = Short("unparsable");
         // Even text the parser cannot read answers 1.
         EXPECT_EQ(PV(setPadSettings)(settings.data(), nullptr), 1);
       }},
      {"useWintabDevices", [] { PV(useWintabDevices)(1, 1); }},
      {"setLang", [] {
         Text code = Short("D");
         PV(setLang)(code.data());
         PV(setLang)(nullptr);
       }},
      {"EnumeratePadsFirst", [] {
         Guarded settings(255, "stale");
         // Without a pad, enumeration answers 0 for the first and next entries alike.
         EXPECT_EQ(PV(EnumeratePadsFirst)(settings.data(), settings.capacity), 0);
       }},
      {"EnumeratePadsNext", [] {
         Guarded settings(255);
         EXPECT_EQ(PV(EnumeratePadsNext)(settings.data(), settings.capacity), 0);
       }},
      {"GetOEMType", [] { EXPECT_EQ(PV(GetOEMType)(), 0); }},
      {"ResetDevice", [] { EXPECT_EQ(PV(ResetDevice)(), 0); }},
      {"ResetPvPadCom", [] { EXPECT_EQ(PV(ResetPvPadCom)(), 0); }},
      {"CreateSignatureRectangle", [] {
         EXPECT_EQ(PV(CreateSignatureRectangle)(70000, 0, 10, 10, 0), 1);
       }},
      {"SetDocumentHash", [] {
         // Only a 32-byte hash answers 1. A 20-byte hash or null data gives 0.
         EXPECT_EQ(PV(SetDocumentHash)(kHash.data(), 32), 1);
         EXPECT_EQ(PV(SetDocumentHash)(kHash.data(), 20), 0);
         EXPECT_EQ(PV(SetDocumentHash)(nullptr, 32), 0);
       }},
      {"SetPreliminaryDocumentHash", [] {
         // The preliminary hash answers 0 for each input without a pad.
         EXPECT_EQ(PV(SetPreliminaryDocumentHash)(kHash.data(), 32), 0);
         EXPECT_EQ(PV(SetPreliminaryDocumentHash)(kHash.data(), 20), 0);
         EXPECT_EQ(PV(SetPreliminaryDocumentHash)(nullptr, 32), 0);
       }},
      {"SetFinalDocumentHash", [] {
         std::array<uint8_t, 40> data{};
         // 40 bytes that start with "EMULATE:" and are zero after it.
         std::memcpy(data.data(), "EMULATE:", 8);
         // An "emulate:" hash needs no pad: the emulation keeps it.
         EXPECT_EQ(PV(SetFinalDocumentHash)(data.data(), 40), 1);
         // The same data with 38 or 3 bytes, or null, answers 0.
         EXPECT_EQ(PV(SetFinalDocumentHash)(data.data(), 38), 0);
         EXPECT_EQ(PV(SetFinalDocumentHash)(data.data(), 3), 0);
         EXPECT_EQ(PV(SetFinalDocumentHash)(nullptr, 32), 0);
       }},
      {"UnlockDevice", [] {
         EXPECT_EQ(PV(UnlockDevice)("key"), 0);
         EXPECT_EQ(PV(UnlockDevice)(nullptr), 0);
       }},
      {"SetDocumentKey", [] { EXPECT_EQ(PV(SetDocumentKey)(kHash.data(), 16), 0); }},
      {"SetAdminKey", [] { EXPECT_EQ(PV(SetAdminKey)(kHash.data(), 16), 0); }},
      {"SetAESKey", [] {
         // Keys of 16 and 20 bytes both answer 0 without a pad.
         EXPECT_EQ(PV(SetAESKey)(kHash.data(), 16), 0);
         EXPECT_EQ(PV(SetAESKey)(kHash.data(), 20), 0);
       }},
      {"CalibrateLCD", [] { PV(CalibrateLCD)(); }},
      {"GetDeviceSN", [] {
         // 11 'x' bytes with a size of 10, so a zero at serial[0] shows the call cleared the text.
         char serial[11];
         std::memset(serial, 'x', sizeof serial);
         EXPECT_EQ(PV(GetDeviceSN)(serial, 10), 0);
         EXPECT_EQ(serial[0], '\0');
         EXPECT_EQ(PV(GetDeviceSN)(nullptr, 10), 0);
       }},
      {"GetSignedDocHash", [] {
         int32_t status = 9, length = 9;
         // Status and length start at 9, so their reset to 0 is visible. Null outputs are
         // accepted.
         EXPECT_EQ(PV(GetSignedDocHash)(&status, &length), nullptr);
         EXPECT_EQ(status, 0);
         EXPECT_EQ(length, 0);
         EXPECT_EQ(PV(GetSignedDocHash)(nullptr, nullptr), nullptr);
       }},
      {"GetEncryptedAesKey", [] {
         int32_t length = 9;
         // The length starts at 9 so its reset to 0 is visible. The same pattern follows for the
         // certificate, public key and notary info.
         EXPECT_EQ(PV(GetEncryptedAesKey)(&length), nullptr);
         EXPECT_EQ(length, 0);
       }},
      {"GetDeviceCertificate", [] {
         int32_t length = 9;
         EXPECT_EQ(PV(GetDeviceCertificate)(&length), nullptr);
         EXPECT_EQ(length, 0);
       }},
      {"GetDevicePublicKey", [] {
         int32_t length = 9;
         EXPECT_EQ(PV(GetDevicePublicKey)(&length), nullptr);
         EXPECT_EQ(length, 0);
       }},
      {"GetDeviceNotaryInfo", [] {
         int32_t length = 9;
         EXPECT_EQ(PV(GetDeviceNotaryInfo)(&length), nullptr);
         EXPECT_EQ(length, 0);
       }},
      {"SetPublicKey1", [] { EXPECT_EQ(PV(SetPublicKey1)(kHash.data(), 32), nullptr); }},
      {"SetPrivateKey2", [] { EXPECT_EQ(PV(SetPrivateKey2)(kHash.data(), 32), nullptr); }},
      {"GetSignedDocHashA", [] {
         int32_t status = 9, length = 9;
         // With key data given, the result is still null, and status and length are reset to 0.
         EXPECT_EQ(PV(GetSignedDocHashA)(kHash.data(), 32, kHash.data(), 32, &status, &length), nullptr);
         EXPECT_EQ(status, 0);
         EXPECT_EQ(length, 0);
       }},
      {"GetEncryptedAesKeyA", [] {
         int32_t length = 9;
         EXPECT_EQ(PV(GetEncryptedAesKeyA)(kHash.data(), 32, kHash.data(), 32, &length), nullptr);
         EXPECT_EQ(length, 0);
       }},
      {"LCDTextOut", [] {
         Text text = Short("Name");
         // Both real text and null answer 0 without a pad.
         EXPECT_EQ(PV(LCDTextOut)(1, 12, text.data()), 0);
         EXPECT_EQ(PV(LCDTextOut)(1, 12, nullptr), 0);
       }},
      {"LCDLineOut", [] { PV(LCDLineOut)(0, 0, 3, 1); }},
      {"LCDImage", [] {
         PVBitmap bitmap = SmallBitmap();
         PV(LCDImage)(0, 0, &bitmap);
         PV(LCDImage)(0, 0, nullptr);
       }},
      {"LCDImageEx", [] {
         static const uint8_t pixels[2 * 6] = {};
         PVBitmap bitmap{sizeof(PVBitmap), 2, 2, 6, 24, pixels};
         // Kinds 2 and 3 show a document page: without a colour pad the viewer fails.
         const std::pair<uint16_t, int32_t> expected[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1},
                                                          {4, 0}, {5, 0}, {7, 0}};
         // Each kind gets a 24-bit bitmap. Kinds 2 and 3 answer 1, the rest 0.
         for (auto [kind, result] : expected)
           EXPECT_EQ(PV(LCDImageEx)(kind, 0, 0, &bitmap), result) << "kind " << kind;
         EXPECT_EQ(PV(LCDImageEx)(4, 0, 0, nullptr), 0);
         // An 8-bit picture is no bitmap the library takes: refused where it would be used.
         PVBitmap broken = SmallBitmap();
         // With the 8-bit bitmap, kinds 1 and 4 refuse with -1, while kind 7 still answers 0.
         EXPECT_EQ(PV(LCDImageEx)(1, 0, 0, &broken), -1);
         EXPECT_EQ(PV(LCDImageEx)(4, 0, 0, &broken), -1);
         EXPECT_EQ(PV(LCDImageEx)(7, 0, 0, &broken), 0);
       }},
      {"LCDImageExR", [] {
         PVBitmap bitmap = SmallBitmap();
         EXPECT_EQ(PV(LCDImageExR)(0, 0, 0, &bitmap), 0);
         // With the 8-bit bitmap, kind 3 answers 1 and kind 0 answers 0. A null bitmap with kind 7
         // gives 0.
         EXPECT_EQ(PV(LCDImageExR)(3, 0, 0, &bitmap), 1);
         EXPECT_EQ(PV(LCDImageExR)(7, 0, 0, nullptr), 0);
       }},
      {"ClearLCD", [] { PV(ClearLCD)(0, 0, 0); }},
      {"SetSignText", [] {
         Text text = Short("   Name");
         // Count 3 matches the text's leading spaces. -1 is accepted too.
         PV(SetSignText)(3, text.data());
         PV(SetSignText)(-1, text.data());
       }},
      {"SetSignImage", [] {
         // The buffer has the size the header gives, with only the first byte set.
         std::array<uint8_t, PVPAD_SIGN_IMAGE_SIZE> image{};
         image[0] = 1;
         PV(SetSignImage)(1, image.data());
         PV(SetSignImage)(0, nullptr);
       }},
      {"SetSignImageEx", [] {
         std::array<uint8_t, 100> data{};
         PV(SetSignImageEx)(1, 1, 320, 64, data.data(), 100);
         // A second value of 9, then all zeros with null data, are accepted without a crash.
         PV(SetSignImageEx)(1, 9, 320, 64, data.data(), 100);
         PV(SetSignImageEx)(0, 0, 0, 0, nullptr, 0);
       }},
      {"SetLCDMode", [] { PV(SetLCDMode)(1); }},
      {"SetLCDDefaultPictureOptions", [] { PV(SetLCDDefaultPictureOptions)(1, 0, 1); }},
      {"DialogLoadScript", [] { EXPECT_EQ(PV(DialogLoadScript)(0, 0, "script.xml"), 0); }},
      {"DialogExecuteScript", [] { EXPECT_EQ(PV(DialogExecuteScript)(), 0); }},
      {"DialogGetLastEvent", [] {
         int32_t event = 5;
         // The event starts at 5. Only the answer of 0 is checked.
         EXPECT_EQ(PV(DialogGetLastEvent)(&event), 0);
       }},
      {"DialogReadData", [] {
         int32_t data = 0;
         EXPECT_EQ(PV(DialogReadData)(1, 2, &data), 0);
       }},
      {"DialogWriteData", [] { EXPECT_EQ(PV(DialogWriteData)(1, 2, 3), 0); }},
      {"DialogSetButtonGrayed", [] { EXPECT_EQ(PV(DialogSetButtonGrayed)(1), 0); }},
      {"DialogSetGuiElement", [] { EXPECT_EQ(PV(DialogSetGuiElement)(1), 0); }},
      {"DialogClear", [] { EXPECT_EQ(PV(DialogClear)(), 0); }},
      // The UID_ rows start the library first (the UID_ functions do not);
      // kNoDialog was never handed out.
      {"UID_CreateFromStream", [] {
         StartLibrary();
         // A configuration without the named dialog, or none at all, still gives a handle.
         for (const PVChar16* xml : {static_cast<const PVChar16*>(u"<dialogs/>"), static_cast<const PVChar16*>(nullptr)}) {
           // Each handle must be non-zero. Asking for state type 3 answers 0 and leaves the id at
           // -1, and the handle is then released.
           const PVDialogHandle dialog = PV(UID_CreateFromStream)(xml, u"main");
           EXPECT_NE(dialog, 0);
           int32_t id = -1;
           EXPECT_EQ(PV(UID_GetStateIdByType)(dialog, 3, &id), 0);
           EXPECT_EQ(id, -1);
           PV(UID_Release)(dialog);
         }
       }},
      {"UID_CreateFromFile", [] {
         StartLibrary();
         // A missing file and null names both give handle 0.
         EXPECT_EQ(PV(UID_CreateFromFile)(u"/nonexistent/dialog.xml", u"main"), 0);
         EXPECT_EQ(PV(UID_CreateFromFile)(nullptr, nullptr), 0);
       }},
      {"UID_Release", [] {
         StartLibrary();
         // Releasing 0 is accepted.
         PV(UID_Release)(0);
         PV(UID_Release)(kNoDialog);  // never handed out: ignored
       }},
      {"UID_SetName", [] {
         StartLibrary();
         EXPECT_EQ(PV(UID_SetName)(kNoDialog, u"main"), 0);
       }},
      {"UID_GetStateIdByName", [] {
         StartLibrary();
         int32_t id = 5;
         // On failure, the id keeps its earlier 5.
         EXPECT_EQ(PV(UID_GetStateIdByName)(0, u"start", &id), 0);
         EXPECT_EQ(id, 5);
       }},
      {"UID_GetStateIdByType", [] {
         StartLibrary();
         int32_t id = 5;
         EXPECT_EQ(PV(UID_GetStateIdByType)(kNoDialog, 3, &id), 0);
         EXPECT_EQ(id, 5);
       }},
      {"UID_SetState", [] {
         StartLibrary();
         EXPECT_EQ(PV(UID_SetState)(0, 1), 0);
       }},
      {"UID_DialogGetVariableId", [] {
         StartLibrary();
         int32_t id = 5;
         EXPECT_EQ(PV(UID_DialogGetVariableId)(kNoDialog, u"name", &id), 0);
         EXPECT_EQ(id, 5);
       }},
      {"UID_StateGetVariableId", [] {
         StartLibrary();
         int32_t id = 5;
         EXPECT_EQ(PV(UID_StateGetVariableId)(kNoDialog, 1, u"name", &id), 0);
         EXPECT_EQ(id, 5);
       }},
      {"UID_VariableGetValue", [] {
         StartLibrary();
         const PVChar16* value = u"old";
         EXPECT_EQ(PV(UID_VariableGetValue)(kNoDialog, 1, &value), 0);
         // On failure, the pointer keeps its earlier value, "old".
         EXPECT_EQ(std::u16string(value), u"old");
       }},
      {"UID_VariableSetValue", [] {
         StartLibrary();
         EXPECT_EQ(PV(UID_VariableSetValue)(kNoDialog, 1, u"value"), 0);
       }},
      {"UID_Run", [] {
         StartLibrary();
         // With or without a callback, an unknown handle answers 0.
         EXPECT_EQ(PV(UID_Run)(kNoDialog, &KeepRunning, 0), 0);
         EXPECT_EQ(PV(UID_Run)(kNoDialog, nullptr, 0), 0);
       }},
      {"setWintabTabletPCRegion", [] {
         PV(setWintabTabletPCRegion)(0, 0, 0, 0);
         PV(setWintabTabletPCRegion)(10, 20, 300, 400);
       }},
  };
  return rows;
}

// The parameter is the row's index into Rows().
class ExportCall : public testing::TestWithParam<size_t> {};

TEST_P(ExportCall, AnswersItsFailureValueWithoutAPad) {
  const Row& row = Rows()[GetParam()];
  // ASSERT stops before any export is looked up when the load failed.
  ASSERT_NE(Library(), nullptr);
  // Rows share one loaded library and the registry: each starts from a
  // shut-down library with no pad stored, so no row sees what an earlier one
  // (or another test of the process) left.
  PV(FinalizeDLL)(1);
  {
    Text save = Short("registry-save");
    Guarded empty(255);
    // Saving an empty settings buffer removes any stored pad. The FinalizeDLL after it shuts the
    // library down again, so the row begins shut down.
    PV(configurePad)(save.data(), 0, 0, 0, empty.data(), empty.capacity);
    PV(FinalizeDLL)(1);
  }
  // Fn throws when an export is missing. Catching that here fails the row with the function's name
  // instead of ending the test binary.
  try {
    row.check();
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

// One test per row, named after the row, such as
// Exports/ExportCall.AnswersItsFailureValueWithoutAPad/Is256Pad.
INSTANTIATE_TEST_SUITE_P(Exports, ExportCall, testing::Range<size_t>(0, Rows().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(Rows()[info.param].name);
                         });

TEST(ExportCallTable, CoversEveryDeclaredFunction) {
  std::set<std::string> covered;
  // insert answers false for a name already present, which marks a repeated row.
  for (const Row& row : Rows()) EXPECT_TRUE(covered.insert(row.name).second) << row.name << " twice";
  const auto declared = HeaderExports(SourcePath("include/PVPad.h"));
  // Set equality fails both ways: a declared function without a row, and a row for a name the
  // header does not declare.
  EXPECT_EQ(covered, std::set<std::string>(declared.begin(), declared.end()));
}

// With a device configured, the exports that read the configuration follow it.
TEST(ExportConfiguredDevice, SettingsChooseTheDeviceTheExportsReport) {
  struct Case {
    const char* settings;
    const char* name;
    PVBool present;
  };
  // Three settings texts and an empty one. Only the first expects the pad present.
  const Case cases[] = {
      {"001002003004005003Wintab: Tablet", "Wintab", 1},
      {"001002003004005001Pennavox LCD", "Pennavox signature device", 0},  // no pad on COM1
      {"001002003004005001no pad", "no pad", 0},
      {"", "no pad", 0},
  };
  for (const Case& c : cases) {
    Text settings = Short(c.settings);
    // setPadSettings answers 1 for every case, including the empty text.
    EXPECT_EQ(PV(setPadSettings)(settings.data(), nullptr), 1) << c.settings;
    Text name{};
    PV(GetDriverString)(0, name.data());
    EXPECT_EQ(Str(name.data()), c.name) << c.settings;
    // isRedorAvailable, given the same settings text, must match the expected presence.
    EXPECT_EQ(PV(isRedorAvailable)(settings.data()), c.present) << c.settings;
  }
}

#undef PV

}  // namespace
}  // namespace pvpad::test
