// The C entry points of libpvPadCom.so as any binding sees them: text out
// with capacity and reply, error handles described after the call, calls
// before initialisation and after it. A private copy of the file keeps this
// test's library state apart from a driver loaded in the same process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestEnvironment.h"
#include "platform/DynamicLibrary.h"

namespace pvpad::test {
namespace {

using TText = uint32_t (*)(uint32_t, char16_t*, uint32_t, uint32_t*);
using TReply = uint32_t (*)(uint32_t*);
using TNone = uint32_t (*)();
using TDeviceText = uint32_t (*)(uint32_t, char16_t*, uint32_t, uint32_t*);
using TCode = uint32_t (*)(uint32_t, uint32_t*);

// Each test runs against a fresh copy: SetUp writes a one-pad ini file and points PVPADCOM_VIRTUAL
// at it before opening that copy, and TearDown undoes the variable.
class PadComApi : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("padcom-api");
    const std::string copy = folder_ + "/libpvPadCom.so";
    std::filesystem::copy_file(std::string(PVPAD_BUILD_LIB_DIR) + "/libpvPadCom.so", copy);
    std::ofstream(folder_ + "/pads.ini") << "[hid]\nkind = vireoGlyph V3\nserial = 123456789\n";
    setenv("PVPADCOM_VIRTUAL", (folder_ + "/pads.ini").c_str(), 1);
    library_ = platform::DynamicLibrary::Open(copy);
    ASSERT_TRUE(library_);
  }
  void TearDown() override {
    // Deinitialize is only called when the open succeeded, so a failed SetUp does not call through
    // a null library; a test that already deinitialised gets a second call whose result is
    // ignored.
    if (library_) Fn<TNone>("Deinitialize")();
    library_.reset();
    unsetenv("PVPADCOM_VIRTUAL");
  }
  template <class F>
  F Fn(const char* name) {
    // Nothing checks that F matches the export's real signature; a wrong type here is undefined
    // behaviour, not a test failure.
    return reinterpret_cast<F>(library_->Symbol(name));
  }
  // The capacity of 255 in a 256-unit zeroed buffer leaves the last unit as a terminator even for
  // a text of full length.
  std::u16string Describe(const char* getter, uint32_t handle) {
    char16_t text[256] = {};
    uint32_t reply = 255;
    EXPECT_EQ(Fn<TText>(getter)(handle, text, 255, &reply), 0u) << getter;
    return text;
  }
  uint32_t FirstPad() {
    // A failed enumeration leaves device at 0, which callers treat as no pad.
    uint32_t device = 0;
    EXPECT_EQ(Fn<TReply>("EnumerateDevicesStart")(&device), 0u);
    return device;
  }
  std::string folder_;
  std::unique_ptr<platform::DynamicLibrary> library_;
};

TEST_F(PadComApi, CallsBeforeInitializeFailWithADescribedHandle) {
  // The 77 shows that a failing call leaves the reply untouched.
  uint32_t count = 77;
  const uint32_t handle = Fn<TReply>("GetDeviceCount")(&count);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(Describe("GetExceptionType", handle), u"PvPadComException");
  EXPECT_EQ(Describe("GetExceptionName", handle), u"PVPCEC_NOT_INITIALIZED[6]");
  EXPECT_EQ(Describe("GetExceptionMessage", handle), u"library not initialized");
  uint32_t code = 0;
  EXPECT_EQ(Fn<TCode>("GetExceptionCode")(handle, &code), 0u);
  EXPECT_EQ(code, 6u);
  ASSERT_EQ(Fn<TNone>("Initialize")(), 0u);
  EXPECT_EQ(Fn<TReply>("GetDeviceCount")(&count), 0u);
  EXPECT_EQ(count, 1u);
  // Deinitialising forgets the handles and the pads.
  ASSERT_EQ(Fn<TNone>("Deinitialize")(), 0u);
  // After Deinitialize the earlier handle is unknown, so even reading its code fails, and device
  // calls fail again as before Initialize.
  EXPECT_NE(Fn<TCode>("GetExceptionCode")(handle, &code), 0u);
  EXPECT_NE(Fn<TReply>("GetDeviceCount")(&count), 0u);
}

TEST_F(PadComApi, TextOutCutsAtTheCapacityAndRepliesTheFullLength) {
  ASSERT_EQ(Fn<TNone>("Initialize")(), 0u);
  const uint32_t pad = FirstPad();
  ASSERT_NE(pad, 0u);
  const struct {
    uint32_t capacity;
    std::u16string text;
  } cases[] = {{0, u""}, {4, u"1234"}, {9, u"123456789"}, {100, u"123456789"}};
  for (const auto& c : cases) {
    char16_t buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    uint32_t reply = c.capacity;
    ASSERT_EQ(Fn<TDeviceText>("GetSerialNumber")(pad, buffer, c.capacity, &reply), 0u);
    EXPECT_EQ(reply, 9u) << c.capacity;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.capacity;
    // The '#' fill catches writes beyond the terminator slot: with capacity 4, units 0 to 4 may
    // change and unit 5 must not.
    EXPECT_EQ(buffer[c.capacity + 1], u'#') << "wrote past capacity + 1";
  }
}

TEST_F(PadComApi, NullPointersAndUnknownHandlesAreErrorsNotCrashes) {
  ASSERT_EQ(Fn<TNone>("Initialize")(), 0u);
  const uint32_t pad = FirstPad();
  const struct {
    const char* what;
    uint32_t handle;
  } cases[] = {
      {"count without reply", Fn<TReply>("GetDeviceCount")(nullptr)},
      {"serial without buffer", Fn<TDeviceText>("GetSerialNumber")(pad, nullptr, 10, nullptr)},
      {"vendor id of no device", Fn<TCode>("GetVendorId")(0, nullptr)},
      {"code of handle 0", Fn<TCode>("GetExceptionCode")(0, nullptr)},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.handle, 0u) << c.what;
    EXPECT_EQ(Describe("GetExceptionType", c.handle), u"PvPadComException") << c.what;
  }
  char16_t text[8];
  uint32_t reply = 7;
  // 0xFFFFFFF0 was never handed out, so the getter fails instead of filling text.
  EXPECT_NE(Fn<TText>("GetExceptionMessage")(0xFFFFFFF0u, text, 7, &reply), 0u);
}

}  // namespace
}  // namespace pvpad::test
