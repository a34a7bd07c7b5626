// The dialog binding against the built libvgUiDriver.so and a variant of it
// that lacks its last entry point.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>
#include <string>

#include "DialogTestSupport.h"
#include "TestEnvironment.h"
#include "WrapperTable.h"
#include "bindings/VgUiDriver.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

namespace pvpad {
namespace {

using test::ExpectPvException;
using test::TExpectedError;

// Builds the error an unbound wrapper raises: class PvPadComException, code 1, symbol
// VGUIDEC_DLL_NOT_LOADED[1] and the entry's name after "function not found:" with no space, e.g.
// "function not found:SayHello".
TExpectedError NotBound(const std::string& entry) {
  return {"PvPadComException", 1, "VGUIDEC_DLL_NOT_LOADED[1]", "function not found:" + entry};
}

// Builds the error for a failure the library reports. The code is appended to the symbol in
// brackets, so code 6 with VGUIDEC_ENGINE_NOT_BUILT expects the symbol
// "VGUIDEC_ENGINE_NOT_BUILT[6]".
TExpectedError LibraryError(uint32_t code, const std::string& symbol, const std::string& message) {
  return {"VgUiDriverException", code, symbol + "[" + std::to_string(code) + "]", message};
}

// Returns the text of whatever call throws. An EPvException gets the prefix "EPvException: ", so
// an expected text without that prefix also proves the thrown type was a different std::exception.
// Returns "no exception" when call finishes normally.
std::string RunawayMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const EPvException& e) {
    return std::string("EPvException: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// sink_ is declared after log_ because members are built in declaration order, and sink_ is bound
// to log_ when it is constructed.
class VgUiDriverTest : public ::testing::Test {
 protected:
  test::TRecordingLog log_;
  TVgUiDriverLog sink_{log_};
};

// A default-constructed binding has no library, so each wrapper must raise the not-bound error
// that names its own entry.
TEST_F(VgUiDriverTest, UnloadedBindingRaisesNotBoundFromEveryWrapper) {
  TVgUiDriver driver;
  EXPECT_FALSE(driver.IsDllLoaded());
  EXPECT_EQ(driver.CurrentDllName(), "");
  for (const test::TWrapperCall& wrapper : test::AllWrappers()) {
    SCOPED_TRACE(wrapper.name);
    ExpectPvException([&] { wrapper.call(driver); }, NotBound(wrapper.name));
  }
  // TriggerOnDeviceArrivedEvents is not in AllWrappers, so it is checked separately.
  ExpectPvException([&] { driver.TriggerOnDeviceArrivedEvents(); }, NotBound("TriggerOnDeviceArrivedEvents"));
}

// Both constructors treat an empty file name as "load nothing" rather than as a missing file:
// nothing is thrown.
TEST_F(VgUiDriverTest, EmptyFileNameLoadsNothing) {
  TVgUiDriver byPath("", sink_);
  EXPECT_FALSE(byPath.IsDllLoaded());
  TVgUiDriver byMethod(sink_.CallBack(), "");
  EXPECT_FALSE(byMethod.IsDllLoaded());
  EXPECT_EQ(byMethod.CurrentDllName(), "");
}

TEST_F(VgUiDriverTest, MissingFileIsReportedAndLeavesNothingLoaded) {
  // The folder exists but holds no library, so the load fails on the file itself.
  const std::string path = test::MakeTempFolder("nolib") + "/libvgUiDriver.so";
  EXPECT_EQ(RunawayMessage([&] { TVgUiDriver driver(path, sink_); }), "dll not found: " + path);

  TVgUiDriver driver;
  // Load must report the same text as the constructor, and its failure must leave the binding
  // empty.
  EXPECT_EQ(RunawayMessage([&] { driver.Load(sink_.CallBack(), path); }), "dll not found: " + path);
  EXPECT_FALSE(driver.IsDllLoaded());
  EXPECT_EQ(driver.CurrentDllName(), "");
}

TEST_F(VgUiDriverTest, DefaultFileIsLookedForBesideTheDriversModule) {
  // The driver's code is linked into this test program, so its module is the program.
  const std::string program = platform::HostExePath();
  // Cutting after the last '/' keeps the folder and its slash, so a program at /a/b/tests gives
  // /a/b/libvgUiDriver.so.
  const std::string expected = program.substr(0, program.rfind('/') + 1) + "libvgUiDriver.so";
  EXPECT_EQ(RunawayMessage([&] { TVgUiDriver driver(sink_.CallBack()); }), "dll not found: " + expected);
}

// With the library loaded but no dialog engine built, these entries still answer: no devices, zero
// from enumeration, and texts for both a known and an unknown error code.
TEST_F(VgUiDriverTest, LoadedLibraryAnswersTheEntriesThatNeedNoEngine) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  ASSERT_TRUE(driver.IsDllLoaded());
  EXPECT_EQ(driver.CurrentDllName(), test::RealUiDriverPath());
  EXPECT_EQ(driver.SayHello(u"pad"), u"Hello, pad");
  EXPECT_EQ(driver.GetDeviceCount(), 0u);
  EXPECT_EQ(driver.EnumerateDevicesStart(), 0u);
  EXPECT_EQ(driver.EnumerateDevicesNext(), 0u);
  EXPECT_EQ(driver.TranslateErrorCode(6), u"VGUIDEC_ENGINE_NOT_BUILT: the dialog engine is not built");
  EXPECT_EQ(driver.TranslateErrorCode(4711), u"unknown error code 4711");
}

TEST_F(VgUiDriverTest, LibraryFailuresArriveWithTheLibrarysTexts) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  for (const test::TWrapperCall& wrapper : test::AllWrappers()) {
    SCOPED_TRACE(wrapper.name);
    // Only Dialog and Device wrappers are checked here. Device failures name handle 7 because
    // AllWrappers passes kDevice = 7 to every Device wrapper.
    if (wrapper.kind == test::TWrapperKind::Dialog) {
      ExpectPvException([&] { wrapper.call(driver); },
                        LibraryError(6, "VGUIDEC_ENGINE_NOT_BUILT",
                                     wrapper.name + ": the dialog engine is not built"));
    } else if (wrapper.kind == test::TWrapperKind::Device) {
      ExpectPvException([&] { wrapper.call(driver); },
                        LibraryError(5, "VGUIDEC_NO_DEVICE", wrapper.name + ": no device with handle 7"));
    }
  }
}

// Even with the real library loaded, this entry stays unbound and raises the same error as on an
// unloaded binding.
TEST_F(VgUiDriverTest, TriggerOnDeviceArrivedEventsIsNeverBound) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  ExpectPvException([&] { driver.TriggerOnDeviceArrivedEvents(); }, NotBound("TriggerOnDeviceArrivedEvents"));
}

// Handle 0 means there is nothing to raise. For a handle the library cannot describe, and on an
// unloaded binding, the raised error has an empty class, symbol and message and the code
// 0xFFFFFFFF.
TEST_F(VgUiDriverTest, UndescribableHandleGivesEmptyTextsAndAllOnesCode) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  EXPECT_NO_THROW(driver.CheckExceptionHandle(0));
  ExpectPvException([&] { driver.CheckExceptionHandle(0x7FFF1234u); }, {"", 0xFFFFFFFFu, "", ""});
  // The getters themselves do not describe their failure.
  EXPECT_EQ(RunawayMessage([&] { driver.GetExceptionMessage(0x7FFF1234u); }), "");
  EXPECT_EQ(RunawayMessage([&] { driver.GetExceptionCode(0x7FFF1234u); }), "");

  TVgUiDriver unloaded;
  ExpectPvException([&] { unloaded.CheckExceptionHandle(3); }, {"", 0xFFFFFFFFu, "", ""});
}

TEST_F(VgUiDriverTest, TextLongerThanTheCapacityIsEmpty) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  const std::u16string prefix = u"Hello, ";
  // fits is the longest argument whose reply, including the 7-character prefix, still fits in
  // kTextCapacity. The cases test 0, that limit, one past it and far past it. A reply that does
  // not fit comes back empty rather than cut short.
  const std::size_t fits = TVgUiDriver::kTextCapacity - prefix.size();
  struct Case {
    std::size_t length;
    bool expectText;
  };
  for (Case c : {Case{0, true}, Case{fits, true}, Case{fits + 1, false}, Case{5000, false}}) {
    SCOPED_TRACE(c.length);
    std::u16string someText(c.length, u'a');
    std::u16string result = driver.SayHello(someText);
    EXPECT_EQ(result, c.expectText ? prefix + someText : u"");
  }
}

TEST_F(VgUiDriverTest, MissingEntryEndsTheLoadNamingEntryAndFile) {
  // This library variant lacks VariableSetValueRaw, so binding stops at that entry, and the error
  // names both the entry and the file.
  const std::string path = test::UiDriverWithoutRawPath();
  EXPECT_EQ(RunawayMessage([&] { TVgUiDriver driver(path, sink_); }),
            "function \"VariableSetValueRaw\" not found: in \"" + path + "\"");

  TVgUiDriver driver;
  EXPECT_EQ(RunawayMessage([&] { driver.Load(sink_.CallBack(), path); }),
            "function \"VariableSetValueRaw\" not found: in \"" + path + "\"");
  // The module stays loaded with the earlier entries bound; Initialize never ran.
  EXPECT_TRUE(driver.IsDllLoaded());
  EXPECT_EQ(driver.CurrentDllName(), path);
  EXPECT_EQ(driver.SayHello(u"x"), u"Hello, x");
  // GetDeviceCount needs the start-up that Initialize performs, so it fails with code 2, while
  // SayHello does not need it and works.
  ExpectPvException([&] { driver.GetDeviceCount(); },
                    LibraryError(2, "VGUIDEC_NOT_INITIALIZED", "GetDeviceCount: the library is not initialized"));
  ExpectPvException([&] { driver.VariableSetValueRaw(1, 1, {}); }, NotBound("VariableSetValueRaw"));
  // Unloading such a binding reports that the library was never initialised.
  ExpectPvException([&] { driver.Unload(); },
                    LibraryError(2, "VGUIDEC_NOT_INITIALIZED", "Deinitialize: the library is not initialized"));
}

// Load on an already loaded binding replaces the library and leaves it usable. After Unload, each
// wrapper raises not-bound again.
TEST_F(VgUiDriverTest, LoadingAgainReplacesTheLoadedLibrary) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  driver.Load(sink_.CallBack(), test::RealUiDriverPath());
  EXPECT_TRUE(driver.IsDllLoaded());
  EXPECT_EQ(driver.GetDeviceCount(), 0u);
  driver.Unload();
  EXPECT_FALSE(driver.IsDllLoaded());
  EXPECT_EQ(driver.CurrentDllName(), "");
  ExpectPvException([&] { driver.SayHello(u"x"); }, NotBound("SayHello"));
  // Unloading twice does nothing.
  EXPECT_NO_THROW(driver.Unload());
}

// Both bindings use one library state. Destroying second must not deinitialize the library while
// first still uses it.
TEST_F(VgUiDriverTest, TwoBindingsOfOneFileKeepEachOtherInitialised) {
  TVgUiDriver first(test::RealUiDriverPath(), sink_);
  {
    TVgUiDriver second(test::RealUiDriverPath(), sink_);
    EXPECT_EQ(second.GetDeviceCount(), 0u);
  }
  // Still initialised: the dialog entries fail for the engine, not for start-up.
  ExpectPvException([&] { first.CreateDialogDriver(); },
                    LibraryError(6, "VGUIDEC_ENGINE_NOT_BUILT", "CreateDialogDriver: the dialog engine is not built"));
}

// deinitialize() through a separate handle leaves the library uninitialised, so the binding's own
// Deinitialize inside Unload is refused with code 2. The binding then stays loaded and bound until
// initialize() lets Unload succeed.
TEST_F(VgUiDriverTest, RefusedDeinitializeLeavesTheLibraryLoaded) {
  // A second handle on the same file lets the test take the library's state away.
  auto raw = platform::DynamicLibrary::Open(test::RealUiDriverPath());
  ASSERT_TRUE(raw);
  using VoidFn = uint32_t (*)();
  using ReplyFn = uint32_t (*)(uint32_t*);
  auto initialize = reinterpret_cast<VoidFn>(raw->Symbol("Initialize"));
  auto deinitialize = reinterpret_cast<VoidFn>(raw->Symbol("Deinitialize"));
  auto createDialogDriver = reinterpret_cast<ReplyFn>(raw->Symbol("CreateDialogDriver"));
  const TExpectedError refused =
      LibraryError(2, "VGUIDEC_NOT_INITIALIZED", "Deinitialize: the library is not initialized");
  {
    TVgUiDriver driver(test::RealUiDriverPath(), sink_);
    ASSERT_EQ(deinitialize(), 0u);
    ExpectPvException([&] { driver.Unload(); }, refused);
    EXPECT_TRUE(driver.IsDllLoaded());
    EXPECT_EQ(driver.SayHello(u"still"), u"Hello, still");

    ASSERT_EQ(initialize(), 0u);
    driver.Unload();
    EXPECT_FALSE(driver.IsDllLoaded());

    // Refused again while the binding goes: it removes its callback and keeps the library mapped.
    driver.Load(sink_.CallBack(), test::RealUiDriverPath());
    ASSERT_EQ(deinitialize(), 0u);
  }
  // The binding has been destroyed and its Deinitialize was refused, so raw keeps the library
  // mapped. A failing CreateDialogDriver must add no line, which shows the destructor removed the
  // callback that pointed at sink_.
  const std::size_t lines = log_.Lines().size();
  uint32_t reply = 0;
  EXPECT_NE(createDialogDriver(&reply), 0u);
  EXPECT_EQ(log_.Lines().size(), lines);
}

TEST_F(VgUiDriverTest, LibraryLogLinesReachTheVgUiDriverBranch) {
  {
    // The inner scope runs the destructor, so the Deinitialize line is already logged when the
    // checks run.
    TVgUiDriver driver(test::RealUiDriverPath(), sink_);
    EXPECT_THROW(driver.CreateDialogDriver(), EPvException);
  }
  EXPECT_TRUE(log_.Contains("VgUiDriver", u"vgUiDriver.Initialize: initialized."));
  EXPECT_TRUE(log_.Contains("VgUiDriver", u"vgUiDriver.CreateDialogDriver: the dialog engine is not built"));
  EXPECT_TRUE(log_.Contains("VgUiDriver", u"vgUiDriver.Deinitialize: deinitialized."));
  for (const test::TLoggedLine& line : log_.Lines()) EXPECT_EQ(line.branch, "VgUiDriver");
}

// RemoveHandlers drops the logging callback, so a failing CreateDialogDriver, which logs when a
// callback is set, adds no lines.
TEST_F(VgUiDriverTest, RemovedCallbackGetsNoMoreLines) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  driver.RemoveHandlers();
  const std::size_t before = log_.Lines().size();
  EXPECT_THROW(driver.CreateDialogDriver(), EPvException);
  EXPECT_EQ(log_.Lines().size(), before);

  // A code below 0x10000 is no address and removes the callback as null does.
  driver.RegisterLoggingCallBackProcedure(sink_.CallBack());
  EXPECT_THROW(driver.CreateDialogDriver(), EPvException);
  const std::size_t withCallback = log_.Lines().size();
  EXPECT_GT(withCallback, before);
  TLoggingCallBackProcedure small{reinterpret_cast<void (*)(void*, const char16_t*)>(uintptr_t{0x1234}), nullptr};
  driver.RegisterLoggingCallBackProcedure(small);
  EXPECT_THROW(driver.CreateDialogDriver(), EPvException);
  // No line is added, so the small code was treated as no callback and never called.
  EXPECT_EQ(log_.Lines().size(), withCallback);
}

// Three threads keep making the library log failures while the main thread switches the callback
// between null and sink_ 200 times. The last registration is null, so the line count must stay
// fixed while the threads still run.
TEST_F(VgUiDriverTest, CallbackChangesWhileOtherThreadsLog) {
  TVgUiDriver driver(test::RealUiDriverPath(), sink_);
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t) {
    loggers.emplace_back([&] {
      while (!stop.load()) {
        try {
          // Each call fails with the engine unbuilt, which logs a line. The exception is swallowed
          // so the loop keeps running.
          driver.DialogSetCurrentState(1, 1, 1);
        } catch (const EPvException&) {
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    driver.RegisterLoggingCallBackProcedure({});
    driver.RegisterLoggingCallBackProcedure(sink_.CallBack());
  }
  driver.RegisterLoggingCallBackProcedure({});
  // The count is taken after the final null registration and before stop is set, so any line
  // logged while the threads finish would show up as growth.
  const std::size_t lines = log_.Lines().size();
  stop = true;
  for (std::thread& thread : loggers) thread.join();
  EXPECT_EQ(log_.Lines().size(), lines);
}

}  // namespace
}  // namespace pvpad
