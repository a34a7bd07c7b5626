// The tablet component over the built layer, and the Wintab search's finds
// by the tablet's name and the two enables.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "TestEnvironment.h"
#include "devices/tablet/Tablet.h"
#include "devices/tablet/WintabFinds.h"
#include "devices/tablet/WintabTablet.h"
#include "devices/tablet/WintabSearchThread.h"

namespace pvpad {
namespace {

// A copy of the built layer in a folder of its own, its tablet file named by
// the variable it reads at its first call.
std::string LayerWithTablet(const std::string& tablet, const std::string& built = PVPAD_BUILD_LIB_DIR
                                                                                 "/libpvWintab.so") {
  // Each call makes a new folder and copy, so every layer loaded in a test has a path of its own.
  const std::string folder = test::MakeTempFolder("wintab");
  std::filesystem::copy_file(built, folder + "/libpvWintab.so");
  std::ofstream(folder + "/tablet.ini") << tablet;
  // The variable is process-wide and overwritten on each call, so the tablet file of the latest
  // call wins; the tests unset it at their end.
  setenv("PVWINTAB_VIRTUAL", (folder + "/tablet.ini").c_str(), 1);
  return folder + "/libpvWintab.so";
}

TEST(WintabTabletComponent, ReadsTheLayersTabletAndRefusesALayerWithoutAName) {
  const std::string path = LayerWithTablet(
      "[tablet]\ninterface = Test Wintab\ndevice = Pen 3\npressure = 0 2047\nrate = 133\n");
  {
    // The block ends the tablet's lifetime before the next checks.
    auto tablet = MakeTablet(path);
    ASSERT_TRUE(tablet->Present());
    EXPECT_EQ(tablet->WintabID(), "Test Wintab");
    EXPECT_EQ(tablet->DeviceName(), "Pen 3");
    EXPECT_EQ(tablet->Pressure().Max, 2047);
    EXPECT_EQ(tablet->PacketRate(), 133);
    wintab::TLogContext c{};
    // DefaultContext fills c and reports success; its message base must be the Wintab one.
    EXPECT_TRUE(tablet->DefaultContext(c));
    EXPECT_EQ(c.MsgBase, wintab::kMessageBase);
  }
  // A path with no layer gives a tablet that is not present instead of an exception.
  EXPECT_FALSE(MakeTablet(test::MakeTempFolder("none") + "/libpvWintab.so")->Present());
  const std::string broken =
      LayerWithTablet("[tablet]\n", std::string(PVPAD_BUILD_LIB_DIR) + "/variants/nocsrext/libpvWintab.so");
  try {
    // MakeTablet must throw EWintabLoad for this layer; a normal return counts as a failure.
    MakeTablet(broken);
    ADD_FAILURE() << "a layer without WTMgrCsrExt was taken";
  } catch (const EWintabLoad& e) {
    EXPECT_STREQ(e.what(), "Procedure WTMgrCsrExt failed to load properly.");
  }
  // Nothing of it stays loaded.
  EXPECT_EQ(dlopen(broken.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  unsetenv("PVWINTAB_VIRTUAL");
}

// A Wacom name gives dkTabletPC when tabletPC is on and dkWintab when wintab is on, in that order;
// an ePad name gives dkInterlink under either enable; a name of no known maker gives dkWintab only
// when wintab is on; an empty name gives dkNoDevice.
TEST(WintabFinds, KindsByNameAndEnables) {
  struct Case {
    const char* name;
    bool wintab, tabletPC;
    std::vector<TDeviceKind> kinds;
  } cases[] = {
      {"Wacom ISDv4 E6", true, true, {dkTabletPC, dkWintab}},
      {"WACOM Tablet", false, true, {dkTabletPC}},
      {"Wacom Tablet", true, false, {dkWintab}},
      {"Interlink ePad", true, true, {dkInterlink}},
      {"ePad-ink", false, true, {dkInterlink}},
      {"Topaz SigLite", true, false, {dkTopaz}},
      {"Generic Pen", true, true, {dkWintab}},
      {"Generic Pen", false, true, {}},
      {"", true, true, {dkNoDevice}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WintabFindKinds(c.name, c.wintab, c.tabletPC), c.kinds) << c.name << " " << c.wintab << c.tabletPC;
}

// One OnDeviceFound call as recorded by Search.
struct TFind {
  TDeviceKind kind;
  std::string name;
  int32_t port;
};

// Runs one search thread to its end and returns the finds in the order they were reported, with
// whether OnFinish ran.
std::vector<TFind> Search(const std::string& layer, bool wintab, bool tabletPC, bool* finished) {
  std::vector<TFind> finds;
  std::mutex m;
  TWintabSearchThread search(false, wintab, tabletPC, layer, [](const TDeviceParams&) { return 0; });
  search.OnDeviceFound = [&](const TDeviceParams& p, int32_t) {
    // The callback runs on the search thread, so the list is guarded.
    std::scoped_lock lock(m);
    finds.push_back({p.Kind, p.DeviceName, p.PortNumber});
  };
  std::atomic<bool> done{false};
  search.OnFinish = [&] { done = true; };
  search.Start();
  // WaitFor blocks until the thread ends, so the finds and the flag are complete when read below.
  search.WaitFor();
  *finished = done;
  return finds;
}

TEST(WintabSearch, ReportsTheTabletOnceOrAnEmptyFind) {
  bool finished = false;
  // A Wacom device name with both enables gives one tablet reported as two finds, TabletPC first,
  // both named from the layer's device line.
  auto finds = Search(LayerWithTablet("[tablet]\ndevice = Wacom Pen and multitouch sensor\n"), true, true, &finished);
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0].kind, dkTabletPC);
  EXPECT_EQ(finds[1].kind, dkWintab);
  EXPECT_EQ(finds[0].name, "Wacom Pen and multitouch sensor");
  EXPECT_EQ(finds[0].port, kPortWintabDevice);
  EXPECT_TRUE(finished);
  // The maker's own driver behind the interface, no layer, a broken layer: one empty find.
  const std::string broken =
      LayerWithTablet("[tablet]\n", std::string(PVPAD_BUILD_LIB_DIR) + "/variants/nocsrext/libpvWintab.so");
  // Each layer gives exactly one find of dkNoDevice with an empty name, and the search still
  // finishes.
  for (const std::string& layer : {LayerWithTablet("[tablet]\ninterface = pennavox wintab\n"),
                                   test::MakeTempFolder("none") + "/libpvWintab.so", broken}) {
    finds = Search(layer, true, false, &finished);
    ASSERT_EQ(finds.size(), 1u) << layer;
    EXPECT_EQ(finds[0].kind, dkNoDevice);
    EXPECT_EQ(finds[0].name, "");
    EXPECT_TRUE(finished) << "the search ends";
  }
  // Cleared so later tests do not see this test's tablet file.
  unsetenv("PVWINTAB_VIRTUAL");
}

}  // namespace
}  // namespace pvpad
