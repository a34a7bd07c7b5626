// The side libraries (pad communication, dialogs, tablet layer) beside the
// driver, in pvpad/ below it as an install puts them, in both or nowhere:
// a serial capture starts, the HID pads are listed, a tablet captures, each
// through the copy it found; with both, the one beside the driver loads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CaptureHost.h"
#include "WintabApi.h"

namespace pvpad::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kPlacementCom = 205;
constexpr const char* kPlacedLibraries[] = {"libvgUiDriver.so", "libpvPadCom.so", "libpvWintab.so"};

struct TSidePlacement {
  const char* name;
  bool beside;
  bool below;
};

void PrintTo(const TSidePlacement& p, std::ostream* os) { *os << p.name; }

// Mapped into this process already; RTLD_NOLOAD loads nothing.
bool IsMapped(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class SideLibraryPlacement : public testing::TestWithParam<TSidePlacement> {};

TEST_P(SideLibraryPlacement, EachFamilyReachesTheCopyFoundFirst) {
  const TSidePlacement& p = GetParam();
  const std::string folder = test::MakeTempFolder("lib");
  fs::create_directories(folder + "/pvpad");
  for (const char* name : kPlacedLibraries) {
    if (p.beside) fs::copy_file(kBuildLib + "/" + name, folder + "/" + name);
    if (p.below) fs::copy_file(kBuildLib + "/" + name, folder + "/pvpad/" + name);
  }
  const std::string pads = folder + "/pads.ini";
  std::ofstream(pads) << "[hid pad]\nkind = vireoGlyph V3\nserial = 123456789\nrelease = 0x0215\n";
  setenv("PVPADCOM_VIRTUAL", pads.c_str(), 1);
  const std::string tablet = folder + "/tablet.ini";
  std::ofstream(tablet) << "[tablet]\ninterface = Test Wintab\ndevice = Virtual Tablet 7\nx = 0 9999\n"
                           "y = 0 4999\nunits = 1 1\nresolution = 1000 500\npressure = 0 1023\nrate = 100\n"
                           "speed = 0\n";
  setenv("PVWINTAB_VIRTUAL", tablet.c_str(), 1);
  struct TUnset {
    ~TUnset() {
      unsetenv("PVPADCOM_VIRTUAL");
      unsetenv("PVWINTAB_VIRTUAL");
    }
  } unset;
  TCaptureHost host(TInstallOptions{.withDialogLibrary = false, .folder = folder, .virtualHidPads = ""});
  const std::string found = !p.beside && !p.below ? "" : folder + (p.beside ? "/" : "/pvpad/");
  const std::string other = folder + (p.beside ? "/pvpad/" : "/");

  // A serial capture: start-up needs the dialog library.
  const virt::SerialPadType& type = virt::SerialPadTypes().front();
  auto pad = StartSerialPad(type, kPlacementCom);
  const auto id = type.HasIdentity ? pad->Options().Identity : std::array<uint8_t, 5>{};
  const bool serialStarted = host.Start(SerialSettings(id, kPlacementCom, type.ExpectedName));
  if (serialStarted) host.Stop();
  EXPECT_EQ(serialStarted, !found.empty());

  // The HID pads the pad-communication library lists.
  auto first = host.Function<decltype(&::EnumeratePadsFirst)>("EnumeratePadsFirst");
  unsigned char settings[256] = {};
  const bool listed = first(settings, 255) != 0;
  const std::string line(reinterpret_cast<const char*>(settings + 1), settings[0]);
  EXPECT_EQ(listed && line.find("vireoGlyph V3") != std::string::npos, !found.empty()) << line;

  if (found.empty()) {
    for (const char* name : kPlacedLibraries) EXPECT_FALSE(IsMapped(folder + "/" + name)) << name;
    return;
  }
  // A tablet capture through the layer found.
  ASSERT_TRUE(host.Start("000000000000000003Wintab: x"));
  // The capture holds the layer it loaded (the stop unloads it).
  void* layer = dlopen((found + "libpvWintab.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(layer, nullptr) << "the tablet layer was not loaded from " << found;
  if (p.beside && p.below) {
    EXPECT_FALSE(IsMapped(other + "libpvWintab.so")) << "the tablet layer loaded from " << other;
  }
  auto play = reinterpret_cast<decltype(&PvWintabVirtualPlay)>(dlsym(layer, "PvWintabVirtualPlay"));
  ASSERT_NE(play, nullptr);
  ASSERT_EQ(play("pen down\nmove 1000 2000 500 0\nmove 1500 2500 800 10\nmove 2000 3000 1000 10\npen up\n"), 1);
  EXPECT_TRUE(host.WaitForFrames(1, 5s));
  host.Stop();
  dlclose(layer);

  for (const char* name : {"libvgUiDriver.so", "libpvPadCom.so"}) {
    EXPECT_TRUE(IsMapped(found + name)) << name << " not loaded from " << found;
    if (p.beside && p.below) {
      EXPECT_FALSE(IsMapped(other + name)) << name << " loaded from " << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, SideLibraryPlacement,
                         testing::Values(TSidePlacement{"beside", true, false}, TSidePlacement{"below", false, true},
                                         TSidePlacement{"both", true, true}, TSidePlacement{"neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvpad::e2e
