// libvgUiDriver.so through its raw entry points: the lifetime of error
// handles, the text-out protocol and its argument checks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestSupport.h"
#include "platform/Codepage.h"
#include "platform/DynamicLibrary.h"

namespace pvpad {
namespace {

using Handle = uint32_t;
using TextFn = Handle (*)(Handle, char16_t*, uint32_t, uint32_t*);
using CodeFn = Handle (*)(Handle, uint32_t*);
using VoidFn = Handle (*)();
using ReplyFn = Handle (*)(uint32_t*);
using HelloFn = Handle (*)(const char16_t*, char16_t*, uint32_t, uint32_t*);
using SetStateFn = Handle (*)(uint32_t, uint32_t, uint32_t);

// Loads the real library and initializes it once per test. initialized_ records whether TearDown
// still owes the matching Deinitialize; tests that deinitialize on their own clear it so the count
// is not undone twice.
class UiDriverLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib_ = platform::DynamicLibrary::Open(test::RealUiDriverPath(), &error);
    ASSERT_TRUE(lib_) << error;
    // A zero handle means success; any other value is an error handle.
    ASSERT_EQ(Fn<VoidFn>("Initialize")(), 0u);
  }
  void TearDown() override {
    if (lib_ && initialized_) Fn<VoidFn>("Deinitialize")();
  }

  template <class F>
  F Fn(const char* name) {
    // A missing symbol is recorded as a test failure, but the null address is still cast and
    // returned.
    void* address = lib_->Symbol(name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F>(address);
  }

  // A fresh error handle, from a dialog entry.
  Handle MakeError() { return Fn<ReplyFn>("CreateDialogDriver")(nullptr); }

  // The text of `getter` for `handle`; "<handle N>" when the getter failed.
  std::string Text(const char* getter, Handle handle) {
    char16_t buffer[256] = {};
    // 255 leaves slot 255 of the zeroed buffer as a terminator whatever the entry writes.
    uint32_t reply = 255;
    Handle failure = Fn<TextFn>(getter)(handle, buffer, 255, &reply);
    // A nonzero return is itself an error handle, so a getter failing on an unknown handle shows
    // up as "<failed>".
    if (failure != 0) return "<failed>";
    return platform::Utf16ToUtf8(buffer);
  }

  std::unique_ptr<platform::DynamicLibrary> lib_;
  bool initialized_ = true;
};

TEST_F(UiDriverLibrary, ErrorHandleIsDescribableAfterLaterCalls) {
  Handle first = MakeError();
  ASSERT_NE(first, 0u);
  // A second refusal of a different entry gives a distinct handle, and the first handle must still
  // describe its own call afterwards.
  Handle second = Fn<SetStateFn>("DialogSetCurrentState")(1, 2, 3);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(Text("GetExceptionMessage", first), "CreateDialogDriver: the dialog engine is not built");
  EXPECT_EQ(Text("GetExceptionMessage", second), "DialogSetCurrentState: the dialog engine is not built");
  EXPECT_EQ(Text("GetExceptionType", first), "VgUiDriverException");
  // The name carries the numeric code in brackets, matching the 6 returned by GetExceptionCode.
  EXPECT_EQ(Text("GetExceptionName", first), "VGUIDEC_ENGINE_NOT_BUILT[6]");
  uint32_t code = 0;
  EXPECT_EQ(Fn<CodeFn>("GetExceptionCode")(first, &code), 0u);
  EXPECT_EQ(code, 6u);
  // Asking twice gives the same answer: the getters do not free the handle.
  EXPECT_EQ(Text("GetExceptionMessage", first), "CreateDialogDriver: the dialog engine is not built");
}

// Initialize nests, so handles survive until the count drops to zero.
TEST_F(UiDriverLibrary, LastDeinitializeFreesTheHandles) {
  Handle before = MakeError();
  // A second Initialize nests: one Deinitialize keeps the handles.
  ASSERT_EQ(Fn<VoidFn>("Initialize")(), 0u);
  ASSERT_EQ(Fn<VoidFn>("Deinitialize")(), 0u);
  EXPECT_EQ(Text("GetExceptionType", before), "VgUiDriverException");

  ASSERT_EQ(Fn<VoidFn>("Deinitialize")(), 0u);
  // Cleared because the fixture's own Initialize has now been undone; TearDown must not
  // deinitialize again.
  initialized_ = false;
  EXPECT_EQ(Text("GetExceptionType", before), "<failed>");
  // A Deinitialize too many is an error, and that error is describable.
  Handle extra = Fn<VoidFn>("Deinitialize")();
  ASSERT_NE(extra, 0u);
  EXPECT_EQ(Text("GetExceptionName", extra), "VGUIDEC_NOT_INITIALIZED[2]");
}

// Making 1025 handles with a capacity of 1024 pushes out the first one, while the newest is still
// describable.
TEST_F(UiDriverLibrary, OldestHandlesGiveWayBeyondTheCapacity) {
  constexpr int kCapacity = 1024;
  Handle oldest = MakeError();
  Handle kept = 0;
  for (int i = 0; i < kCapacity; ++i) kept = MakeError();
  EXPECT_EQ(Text("GetExceptionType", oldest), "<failed>");
  EXPECT_EQ(Text("GetExceptionType", kept), "VgUiDriverException");
}

TEST_F(UiDriverLibrary, ThreadsQueryTheirOwnHandlesAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto setState = Fn<SetStateFn>("DialogSetCurrentState");
      auto getCode = Fn<CodeFn>("GetExceptionCode");
      auto getDevice = Fn<CodeFn>("GetVendorId");
      for (int i = 0; i < kRounds; ++i) {
        // Alternate two kinds of error so that a handle mixed up between threads shows.
        bool device = (i + t) % 2 == 0;
        uint32_t reply = 0;
        // GetVendorId on device 7 is expected to carry code 5, and DialogSetCurrentState code 6.
        // Each thread checks the code of the handle it just received while the other threads are
        // creating handles of their own.
        Handle handle = device ? getDevice(7, &reply) : setState(1, 1, 1);
        uint32_t code = 0;
        if (getCode(handle, &code) != 0 || code != (device ? 5u : 6u)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(UiDriverLibrary, TextOutWritesWhatFitsAndTellsTheLength) {
  auto hello = Fn<HelloFn>("SayHello");
  struct Case {
    uint32_t capacity;
    const char16_t* expected;
  };
  // "Hello, pad" is 10 characters.
  for (Case c : {Case{10, u"Hello, pad"}, Case{64, u"Hello, pad"}, Case{9, u""}, Case{0, u""}}) {
    SCOPED_TRACE(c.capacity);
    // One slot more than the capacity leaves room for a terminator. The '#' filler shows exactly
    // what was written: an expected empty result means the first slot was set to zero.
    std::u16string buffer(c.capacity + 1, u'#');
    uint32_t reply = c.capacity;
    // The reply always reports the full length, 10, even when the text did not fit, so a caller
    // can retry with a large enough buffer. With capacity 9 or 0 the expected text is empty, not a
    // cut-off prefix.
    ASSERT_EQ(hello(u"pad", buffer.data(), c.capacity, &reply), 0u);
    EXPECT_EQ(reply, 10u);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
}

TEST_F(UiDriverLibrary, MissingArgumentsAreErrorsNotCrashes) {
  auto hello = Fn<HelloFn>("SayHello");
  char16_t buffer[16] = {};
  uint32_t reply = 15;
  struct Case {
    const char* what;
    Handle handle;
  };
  // Each entry is called while the array is being built. In "no code reply" the handle from
  // MakeError is valid, so the null reply pointer is the only fault.
  const Case cases[] = {
      {"no text", hello(nullptr, buffer, 15, &reply)},
      {"no buffer", hello(u"x", nullptr, 15, &reply)},
      {"no reply", hello(u"x", buffer, 15, nullptr)},
      {"no code reply", Fn<CodeFn>("GetExceptionCode")(MakeError(), nullptr)},
      {"no count reply", Fn<ReplyFn>("GetDeviceCount")(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.handle, 0u);
    EXPECT_EQ(Text("GetExceptionName", c.handle), "VGUIDEC_INVALID_ARGUMENT[3]");
  }
}

TEST_F(UiDriverLibrary, DeviceAndDialogEntriesNeedInitialize) {
  // This undoes the fixture's single Initialize; the handles returned afterwards must still be
  // describable by name.
  ASSERT_EQ(Fn<VoidFn>("Deinitialize")(), 0u);
  initialized_ = false;
  uint32_t reply = 0;
  for (Handle handle : {Fn<ReplyFn>("GetDeviceCount")(&reply), MakeError(), Fn<VoidFn>("TriggerOnDeviceArrivedEvents")()}) {
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Text("GetExceptionName", handle), "VGUIDEC_NOT_INITIALIZED[2]");
  }
}

}  // namespace
}  // namespace pvpad
