// The binding's own rules: not-loaded errors, partial loads, error handles,
// the text-out limit and the use count that keeps the library loaded.
#include <functional>

#include "PadComFixture.h"

namespace pvpad::test {
namespace {

// Pairs a wrapper's label with a call to it, so every wrapper can be driven through one loop.
struct TWrapperCase {
  const char* label;
  std::function<void(TPvPadCom&)> call;
};

// Every wrapper with harmless arguments; labels as the not-loaded error spells them.
std::vector<TWrapperCase> AllWrappers() {
  // The 65-byte buffer matches the length each transfer call passes. Each lambda captures its own
  // copy, and those for GetFeature and ReadFile are mutable because they write into that copy.
  uint8_t buffer[65] = {};
  return {
      {"RegisterLoggingcallBackProcedure", [](TPvPadCom& p) { p.RegisterLoggingCallBackProcedure({}); }},
      {"SayHello", [](TPvPadCom& p) { p.SayHello(u"hi"); }},
      {"GetDeviceCount", [](TPvPadCom& p) { p.GetDeviceCount(); }},
      {"EnumerateDevicesStart", [](TPvPadCom& p) { p.EnumerateDevicesStart(); }},
      {"EnumerateDevicesNext", [](TPvPadCom& p) { p.EnumerateDevicesNext(); }},
      {"GetSerialNumber", [](TPvPadCom& p) { p.GetSerialNumber(1); }},
      {"GetProductId", [](TPvPadCom& p) { p.GetProductId(1, 0); }},
      {"GetProductName", [](TPvPadCom& p) { p.GetProductName(1, 0); }},
      {"GetVendorId", [](TPvPadCom& p) { p.GetVendorId(1); }},
      {"GetVendorName", [](TPvPadCom& p) { p.GetVendorName(1); }},
      {"GetUsbVersion", [](TPvPadCom& p) { p.GetUsbVersion(1); }},
      {"SetUsedTransportProtocol", [](TPvPadCom& p) { p.SetUsedTransportProtocol(1, 0); }},
      {"GetUsedTransportProtocol", [](TPvPadCom& p) { p.GetUsedTransportProtocol(1); }},
      {"GetBytesToSend", [](TPvPadCom& p) { p.GetBytesToSend(1); }},
      {"GetEndPointCount", [](TPvPadCom& p) { p.GetEndPointCount(1); }},
      {"SetFeature", [buffer](TPvPadCom& p) { p.SetFeature(1, 0, buffer, 65); }},
      {"GetFeature", [buffer](TPvPadCom& p) mutable { p.GetFeature(1, 0, buffer, 65); }},
      {"WriteFile", [buffer](TPvPadCom& p) { p.WriteFile(1, 0, buffer, 65); }},
      {"ReadFile", [buffer](TPvPadCom& p) mutable { p.ReadFile(1, 0, buffer, 65); }},
      {"SetOnDataReceivedHandler", [](TPvPadCom& p) { p.SetOnDataReceivedHandler(1, 0, {}); }},
      {"SetDataReceivingEnabled", [](TPvPadCom& p) { p.SetDataReceivingEnabled(1, 0, false); }},
      {"GetDataPacketsAvailable", [](TPvPadCom& p) { p.GetDataPacketsAvailable(1, 0); }},
      {"FlushDataPackets", [](TPvPadCom& p) { p.FlushDataPackets(1, 0); }},
      {"SetOnDeviceArrivedHandler", [](TPvPadCom& p) { p.SetOnDeviceArrivedHandler({}); }},
      {"SetOnDeviceRemovedHandler", [](TPvPadCom& p) { p.SetOnDeviceRemovedHandler({}); }},
      {"TriggerOnDeviceArrivedEvents", [](TPvPadCom& p) { p.TriggerOnDeviceArrivedEvents(); }},
      {"TranslateErrorCode", [](TPvPadCom& p) { p.TranslateErrorCode(5); }},
      {"LogDeviceStatistics", [](TPvPadCom& p) { p.LogDeviceStatistics(1); }},
  };
}

// The not-loaded error's code, or 0 when the call did not raise it.
uint32_t NotLoadedCode(TPvPadCom& padCom, const TWrapperCase& wrapper) {
  // Returns 0 when the call succeeds, throws any other EPvException, or throws another
  // std::exception. A non-zero result therefore means exactly the not-loaded error.
  try {
    wrapper.call(padCom);
  } catch (const EPvException& e) {
    // A library error or any other named EPvException is not the not-loaded error, so it counts as
    // 0.
    if (e.ExceptionName() != "PVPCEC_DLL_NOT_LOADED[1]") return 0;
    EXPECT_EQ(e.ExceptionType(), "PvPadComException");
    EXPECT_EQ(e.ExceptionMessage(), std::string("function not found:") + wrapper.label);
    return e.ExceptionCode();
  } catch (const std::exception&) {
  }
  return 0;
}

// A default-constructed binding has nothing loaded, so every wrapper must raise code 1.
// AddVendorId answers false instead of throwing.
TEST(PvPadComBinding, EveryWrapperOfAnUnloadedBindingRaisesTheNotLoadedError) {
  TPvPadCom unloaded;
  EXPECT_FALSE(unloaded.IsDllLoaded());
  for (const TWrapperCase& wrapper : AllWrappers()) EXPECT_EQ(NotLoadedCode(unloaded, wrapper), 1u) << wrapper.label;
  EXPECT_FALSE(unloaded.AddVendorId(0x1234));
}

// An empty library name makes the constructor skip loading without any error.
TEST(PvPadComBinding, AnEmptyNameLoadsNothingWithoutError) {
  TPvPadCom padCom(TLoggingCallBackProcedure{}, "");
  EXPECT_FALSE(padCom.IsDllLoaded());
  EXPECT_EQ(padCom.CurrentDllName(), "");
}

// A missing file raises a plain runtime_error that carries the path.
TEST(PvPadComBinding, AMissingFileRaisesDllNotFoundAndLeavesNothingLoaded) {
  const std::string path = MakeTempFolder("padcom-missing") + "/libpvPadCom.so";
  try {
    TPvPadCom padCom(path);
    FAIL() << "loaded a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "dll not found: " + path);
  }
}

// Uses a library variant that lacks LogDeviceStatistics. Load then throws a plain runtime_error
// naming the function and the path, not an EPvException. The library stays loaded under that path,
// and only the missing entry's wrapper raises the not-loaded error.
TEST(PvPadComBinding, AMissingLastEntryKeepsTheEarlierOnesBound) {
  TPvPadCom padCom;
  const std::string path = PadComWithoutStatisticsPath();
  try {
    padCom.Load(TLoggingCallBackProcedure{}, path);
    FAIL() << "the variant has no LogDeviceStatistics";
  } catch (const EPvException&) {
    FAIL() << "a plain exception was expected";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "function \"LogDeviceStatistics\" not found: in \"" + path + "\"");
  }
  EXPECT_TRUE(padCom.IsDllLoaded());
  EXPECT_EQ(padCom.CurrentDllName(), path);
  for (const TWrapperCase& wrapper : AllWrappers()) {
    const bool last = std::string(wrapper.label) == "LogDeviceStatistics";
    // The other wrappers may return or raise library errors; either way NotLoadedCode gives 0 for
    // them.
    EXPECT_EQ(NotLoadedCode(padCom, wrapper), last ? 1u : 0u) << wrapper.label;
  }
}

// Unload clears the current name and unbinds every entry. Afterwards each wrapper raises code 1
// and AddVendorId answers false.
TEST(PvPadComBinding, AfterUnloadEveryWrapperRaisesTheNotLoadedError) {
  TPvPadCom padCom(TLoggingCallBackProcedure{}, PadComPath());
  ASSERT_TRUE(padCom.IsDllLoaded());
  EXPECT_TRUE(padCom.AddVendorId(0x1234));
  padCom.Unload();
  EXPECT_FALSE(padCom.IsDllLoaded());
  EXPECT_EQ(padCom.CurrentDllName(), "");
  for (const TWrapperCase& wrapper : AllWrappers()) EXPECT_EQ(NotLoadedCode(padCom, wrapper), 1u) << wrapper.label;
  EXPECT_FALSE(padCom.AddVendorId(0x1234));
}

// While a TPvPadComUse is alive, Unload throws and the library stays loaded and callable. Once the
// use's block ends, Unload succeeds.
TEST(PvPadComBinding, UnloadingRefusesWhileAUseIsHeld) {
  TPvPadCom padCom(TLoggingCallBackProcedure{}, PadComPath());
  {
    TPvPadComUse use(padCom);
    EXPECT_THROW(padCom.Unload(), std::runtime_error);
    EXPECT_TRUE(padCom.IsDllLoaded());
    EXPECT_NO_THROW(padCom.GetDeviceCount());
  }
  padCom.Unload();
  EXPECT_FALSE(padCom.IsDllLoaded());
}

// AddUse is never matched by a release here, yet destroying the binding must not throw. The test
// then reopens the library by path and calls its Deinitialize directly, expecting 0, so the next
// tests start with the library shut down.
TEST(PvPadComBinding, DestroyingABindingInUseDoesNotThrow) {
  auto padCom = std::make_unique<TPvPadCom>(TLoggingCallBackProcedure{}, PadComPath());
  padCom->AddUse();
  EXPECT_NO_THROW(padCom.reset());
  // The library stayed mapped and initialised; shut it down for the next tests.
  auto library = platform::DynamicLibrary::Open(PadComPath());
  ASSERT_TRUE(library);
  auto deinitialize = reinterpret_cast<uint32_t (*)()>(library->Symbol("Deinitialize"));
  ASSERT_NE(deinitialize, nullptr);
  EXPECT_EQ(deinitialize(), 0u);
}

class PvPadComErrors : public PadComFixture {
 protected:
  // Every test in this fixture starts with the kTwoPads setup loaded.
  void SetUp() override { LoadWith(kTwoPads); }
};

TEST_F(PvPadComErrors, ALibraryErrorCarriesTheLibrarysTexts) {
  struct TCase {
    const char* what;
    std::function<void(TPvPadCom&, uint32_t pad)> call;
    uint32_t code;
    const char* name;
  };
  // Each case expects a library error whose name is the code's symbol followed by the code in
  // brackets, e.g. code 3 as "PVPCEC_INVALID_ENDPOINT[3]".
  const std::vector<TCase> cases = {
      {"unknown device", [](TPvPadCom& p, uint32_t) { p.GetVendorId(0xDEAD); }, 2, "PVPCEC_INVALID_DEVICE[2]"},
      {"interface out of range", [](TPvPadCom& p, uint32_t pad) { p.GetProductId(pad, 1); }, 3,
       "PVPCEC_INVALID_ENDPOINT[3]"},
      {"feature too short", [](TPvPadCom& p, uint32_t pad) { uint8_t b[1] = {}; p.SetFeature(pad, 0, b, 1); }, 4,
       "PVPCEC_INVALID_PARAMETER[4]"},
      {"vendor id 0", [](TPvPadCom& p, uint32_t) { p.AddVendorId(0); }, 4, "PVPCEC_INVALID_PARAMETER[4]"},
  };
  // at(0) throws if enumeration found no pad, rather than reading past the end.
  const uint32_t pad = Enumerate().at(0);
  for (const TCase& c : cases) {
    try {
      c.call(*padCom_, pad);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EPvException& e) {
      EXPECT_EQ(e.ExceptionType(), "PvPadComException") << c.what;
      EXPECT_EQ(e.ExceptionCode(), c.code) << c.what;
      EXPECT_EQ(e.ExceptionName(), c.name) << c.what;
      EXPECT_FALSE(e.ExceptionMessage().empty()) << c.what;
      // what() must equal type, a space, the name, ": " and the message.
      EXPECT_EQ(std::string(e.what()), e.ExceptionType() + " " + e.ExceptionName() + ": " + e.ExceptionMessage());
    }
  }
}

// fault(pad, 3, 2) arms two failures. The next two calls raise PVPCEC_INJECTED[8] with the message
// "injected failure", and the third call succeeds again.
TEST_F(PvPadComErrors, AnInjectedFailureFailsTheNextCallsOnly) {
  const uint32_t pad = Enumerate().at(0);
  ASSERT_EQ(fault(pad, 3 /* fail call */, 2), 0u);
  for (int i = 0; i < 2; ++i) {
    try {
      padCom_->GetVendorId(pad);
      ADD_FAILURE() << "call " << i << " did not fail";
    } catch (const EPvException& e) {
      EXPECT_EQ(e.ExceptionName(), "PVPCEC_INJECTED[8]");
      EXPECT_EQ(e.ExceptionMessage(), "injected failure");
    }
  }
  EXPECT_NO_THROW(padCom_->GetVendorId(pad));
}

// With fault mode 4 the error can't be described: every text comes back empty and the code is
// 0xFFFFFFFF.
TEST_F(PvPadComErrors, AnUndescribableHandleGivesEmptyTextsAndCodeMinusOne) {
  const uint32_t pad = Enumerate().at(0);
  ASSERT_EQ(fault(pad, 4 /* undescribable */, 1), 0u);
  try {
    padCom_->GetEndPointCount(pad);
    FAIL() << "no exception";
  } catch (const EPvException& e) {
    EXPECT_EQ(e.ExceptionType(), "");
    EXPECT_EQ(e.ExceptionName(), "");
    EXPECT_EQ(e.ExceptionMessage(), "");
    EXPECT_EQ(e.ExceptionCode(), 0xFFFFFFFFu);
  }
  // The exception getters do not describe their own failures.
  EXPECT_THROW(padCom_->GetExceptionCode(0x7FFFFFFF), std::runtime_error);
}

// Marks the boundary of the text-out limit. Serials of up to 1023 characters come back whole,
// while 1024 and longer come back as the empty text.
TEST_F(PvPadComErrors, TextsUpToTheCapacityPassAndLongerOnesGiveTheEmptyText) {
  const uint32_t pad = Enumerate().at(0);
  const struct {
    std::size_t length;
    bool kept;
  } cases[] = {{0, true}, {9, true}, {1022, true}, {1023, true}, {1024, false}, {5000, false}};
  for (const auto& c : cases) {
    const std::string serial(c.length, 'S');
    // setSerial changes the serial number the library reports for this pad; 0 means it succeeded.
    ASSERT_EQ(setSerial(pad, serial.c_str()), 0u);
    const std::u16string got = padCom_->GetSerialNumber(pad);
    EXPECT_EQ(got, c.kept ? std::u16string(c.length, u'S') : std::u16string()) << c.length;
  }
}

}  // namespace
}  // namespace pvpad::test
