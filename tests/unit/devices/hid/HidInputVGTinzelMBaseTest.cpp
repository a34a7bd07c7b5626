// The colour pads' commands, files, pages and free RAM against the virtual
// colour pads of the built pad-communication library.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PadComApi.h"
#include "PadComFixture.h"
#include "devices/display/DeviceResources.h"
#include "devices/hid/HidInputVGTinzelMBase.h"
#include "driver/LibraryRoot.h"
#include "model/ModelTable.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace pvpad::test {
namespace {

// Runs the colour pad driver THidInputVGTinzelM against two virtual pads described in this
// INI-style text, checking the feature commands it sends, its resource-file reads and their
// on-disk cache, the free-RAM limit on pages, and the document view. SetUp builds fresh driver
// globals, loads the pads and opens a handle to the TM0000011 pad; every helper reads that pad's
// recorded command log by index. A test notes Sent() before an action and inspects only
// Features(from) after it. Values the pad reports (rotation, open state, free RAM) are set through
// the virtual set-value call, and failures are injected with fault().
constexpr const char* kColourPads =
    "[hid m]\n"
    "kind = vireoGlyph Tinzel M\n"
    "serial = TM0000011\n"
    "\n"
    "[hid purevon]\n"
    "kind = vireoGlyph Purevon\n"
    "serial = PV0000014\n";

class HidColour : public PadComFixture {
 protected:
  // The bio-data lock and store are created before the pads are loaded. The resources holder
  // points at folder_/data, which is created here so the cache test can write its copies. The
  // runtime-params holder starts empty in every test because a learnt free-RAM value is not asked
  // for again (see FreeRamIsLearntOnce).
  void SetUp() override {
    InstallLibraryRoot(&root_);
    DriverGlobals& g = Globals();
    g.BioDataLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    LoadWith(kColourPads);
    g.globDeviceResources = std::make_unique<TDeviceResourcesHolder>(folder_ + "/data");
    std::filesystem::create_directories(folder_ + "/data");
    g.globDeviceRuntimeParams = std::make_unique<TDeviceRuntimeParamsHolder>();
    findDevice_ = Fn<decltype(&PvVirtualFindDevice)>("PvVirtualFindDevice");
    setValue_ = Fn<decltype(&PvVirtualSetValue)>("PvVirtualSetValue");
    getData_ = Fn<decltype(&PvVirtualGetData)>("PvVirtualGetData");
    setFile_ = Fn<decltype(&PvVirtualSetFile)>("PvVirtualSetFile");
    namedBitmap_ = Fn<decltype(&PvVirtualGetNamedBitmap)>("PvVirtualGetNamedBitmap");
    // Every log query in the fixture uses this handle, so only the Tinzel M pad's traffic is ever
    // inspected.
    device_ = Handle("TM0000011");
  }
  // Teardown runs in reverse order: the base fixture's teardown first, then the library root
  // installed in SetUp is removed.
  void TearDown() override {
    PadComFixture::TearDown();
    InstallLibraryRoot(nullptr);
  }
  // A failed lookup records a non-fatal failure and returns 0.
  uint32_t Handle(const char* serial) {
    uint32_t handle = 0;
    EXPECT_EQ(findDevice_(serial, &handle), 0u);
    return handle;
  }
  // An Open failure is recorded, but the pad is still returned, so the rest of the test runs and
  // fails on its own checks.
  std::unique_ptr<THidInputVGTinzelM> Pad() {
    auto pad = std::make_unique<THidInputVGTinzelM>(kSharedVid, "TM0000011", *padCom_);
    EXPECT_TRUE(pad->Open());
    return pad;
  }
  // The feature commands sent since `from`, whole.
  std::vector<std::vector<uint8_t>> Features(uint32_t from = 0) {
    uint32_t count = 0;
    EXPECT_EQ(commandCount(device_, &count), 0u);
    std::vector<std::vector<uint8_t>> out;
    // If `from` is at or past the count, the result is empty.
    for (uint32_t i = from; i < count; ++i) {
      uint8_t data[65] = {};
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(getCommand(device_, i, data, sizeof data, &length, &stamp), 0u);
      // Only full 65-byte records are kept, and command 25 is dropped everywhere, so counts and
      // sizes in the tests never include it.
      if (length == 65 && data[1] != 25) out.emplace_back(data, data + 65);
    }
    return out;
  }
  // The count is the index the next command will get, so it serves as the `from` of Features().
  uint32_t Sent() {
    uint32_t count = 0;
    EXPECT_EQ(commandCount(device_, &count), 0u);
    return count;
  }
  // Compares byte 1, which every assertion in this file treats as the command code.
  int CountOf(const std::vector<std::vector<uint8_t>>& sent, uint8_t command) {
    return int(std::count_if(sent.begin(), sent.end(), [&](const auto& c) { return c[1] == command; }));
  }
  // Two calls: the first, with a null buffer, only learns the length, and the second fills a
  // vector of that size. Empty data gives an empty vector.
  std::vector<uint8_t> Data(uint32_t key) {
    uint32_t length = 0;
    EXPECT_EQ(getData_(device_, key, nullptr, 0, &length), 0u);
    std::vector<uint8_t> data(length);
    EXPECT_EQ(getData_(device_, key, data.data(), length, &length), 0u);
    return data;
  }
  void SetFile(const std::string& name, uint32_t id, const std::string& bytes) {
    ASSERT_EQ(setFile_(device_, name.c_str(), id, reinterpret_cast<const uint8_t*>(bytes.data()),
                       uint32_t(bytes.size())),
              0u);
  }
  // Byte i is (i*31+7) mod 256. For example, i=0 gives 7, i=1 gives 38 and i=9 gives 286-256=30.
  // Because 31 is odd, all 256 values occur before the pattern repeats, so a misplaced chunk
  // changes the content.
  static std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = char(i * 31 + 7);
    return s;
  }

  TLibraryRoot root_;
  uint32_t device_ = 0;
  decltype(&PvVirtualFindDevice) findDevice_ = nullptr;
  decltype(&PvVirtualSetValue) setValue_ = nullptr;
  decltype(&PvVirtualGetData) getData_ = nullptr;
  decltype(&PvVirtualSetFile) setFile_ = nullptr;
  decltype(&PvVirtualGetNamedBitmap) namedBitmap_ = nullptr;
};

TEST_F(HidColour, ModesSendTheirBytesAndThePadFollows) {
  auto pad = Pad();
  // Each row gives the mode, bytes 2 and 3 expected after command 1, and the Mode the status then
  // reports. For example, hmConfigurationNoHourglass sends 1,7,2 and the status reads 7.
  const struct {
    THidMode mode;
    uint8_t param, sub, status;
  } cases[] = {{hmViewDoc, 5, 0, 5},     {hmViewDocSign, 5, 1, 5},           {hmConfiguration, 7, 0, 7},
               {hmConfigurationTransparent, 7, 1, 7}, {hmConfigurationNoHourglass, 7, 2, 7}, {hmDialog, 10, 0, 10},
               {hmStandBy, 1, 0, 1}};
  for (const auto& c : cases) {
    const uint32_t from = Sent();
    ASSERT_TRUE(pad->SetMode(c.mode)) << int(c.mode);
    // In view and dialog modes the button poll asks the status and the last event between the host's commands.
    auto sent = Features(from);
    std::erase_if(sent, [](const auto& f) { return f[1] == 39 || f[1] == 220; });
    ASSERT_FALSE(sent.empty());
    // With polls removed, the first command after SetMode is the mode switch itself.
    EXPECT_EQ(sent.front()[1], 1) << int(c.mode);
    EXPECT_EQ(sent.front()[2], c.param) << int(c.mode);
    EXPECT_EQ(sent.front()[3], c.sub) << int(c.mode);
    ASSERT_NE(pad->GetStatusNew(), nullptr);
    EXPECT_EQ(pad->GetStatusNew()->Mode, c.status) << int(c.mode);
  }
  // A pad already in the mode is only asked.
  ASSERT_TRUE(pad->SetMode(hmConfigurationTransparent));
  uint32_t from = Sent();
  EXPECT_TRUE(pad->QuerySetMode(hmConfigurationTransparent, 2000));
  auto sent = Features(from);
  // Exactly one command, the status query 39, and no command 1.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], 39);
  // Other modes never match the status: switched, then refused after the time.
  from = Sent();
  EXPECT_FALSE(pad->QuerySetMode(hmDialog, 50));
  // Polls are not filtered here, so the switch (command 1) is the second feature command after
  // `from`.
  EXPECT_EQ(Features(from)[1][1], 1);
  // A closed pad sends nothing.
  pad->Close();
  from = Sent();
  EXPECT_FALSE(pad->SetMode(hmViewDoc));
  EXPECT_FALSE(pad->EnableLcdButton(200, true));
  // The free RAM of a closed pad reads 0 without asking the pad.
  EXPECT_EQ(pad->GetRamFreeSpace(), 0u);
  EXPECT_EQ(Sent(), from);
}

TEST_F(HidColour, DisplayButtonsOnlyTheFourCodes) {
  auto pad = Pad();
  uint32_t from = Sent();
  // Codes 199 and 204, on either side of the accepted range, are refused before anything is sent.
  EXPECT_FALSE(pad->EnableLcdButton(199, true));
  EXPECT_FALSE(pad->EnableLcdButton(204, true));
  EXPECT_EQ(Sent(), from);
  EXPECT_TRUE(pad->EnableLcdButton(201, true));
  EXPECT_TRUE(pad->EnableLcdButton(203, true));
  from = Sent();
  EXPECT_TRUE(pad->EnableLcdButton(203, false));
  const auto sent = Features(from);
  ASSERT_EQ(sent.size(), 1u);
  // Command 212 carries the button code in byte 2 and the enable flag in byte 3.
  EXPECT_EQ(sent[0][1], 212);
  EXPECT_EQ(sent[0][2], 203);
  EXPECT_EQ(sent[0][3], 0);
  // Index = code - 200: 201 set index 1, and 203 was set then cleared at index 3, giving
  // {0,1,0,0}.
  EXPECT_EQ(Data(PVV_DATA_BUTTONS), (std::vector<uint8_t>{0, 1, 0, 0}));
}

TEST_F(HidColour, StatusTellsOrientationAndAnotherProgramsOpen) {
  auto pad = Pad();
  EXPECT_EQ(pad->GetDisplayOrientation(), 0);
  EXPECT_FALSE(pad->WasOpened());
  ASSERT_EQ(setValue_(device_, PVV_VALUE_ROTATED, 1), 0u);
  ASSERT_EQ(setValue_(device_, PVV_VALUE_OPEN_STATE, 1), 0u);
  // A rotated pad reports 180 degrees; an unrotated one reports 0.
  EXPECT_EQ(pad->GetDisplayOrientation(), 180);
  EXPECT_TRUE(pad->WasOpened());
  ASSERT_EQ(setValue_(device_, PVV_VALUE_OPEN_STATE, 2), 0u);
  // Open state 2 has bit 0 clear, so no other program counts as having opened the pad.
  EXPECT_FALSE(pad->WasOpened()) << "bit 0 only";
  ASSERT_EQ(setValue_(device_, PVV_VALUE_BUTTON, 201), 0u);
  ASSERT_NE(pad->GetStatusNew(), nullptr);
  // The status read on the line above already took the 201 event, so this second read sees 0.
  EXPECT_EQ(pad->GetStatusNew()->ButtonEvent, 0) << "a button event is read once";
}

// Files of several chunks arrive whole; a name is cut to 20 characters; a
// pad that keeps answering is not read past the size it told.
TEST_F(HidColour, FilesAreReadWholeUpToTheirSize) {
  // 3*4096+100 = 12388 bytes, which the test expects to arrive in four command-62 reads.
  const std::string bytes = Pattern(3 * 4096 + 100);
  SetFile("SignInfoBg.img", 7, bytes);
  SetFile("ABCDEFGHIJKLMNOPQRST", 8, "twenty");
  SetFile("Empty.img", 9, "");
  auto pad = Pad();
  std::string data;
  uint32_t from = Sent();
  ASSERT_TRUE(pad->ReadResourceFile("SignInfoBg.img", data));
  EXPECT_EQ(data, bytes);
  auto sent = Features(from);
  // One 58 and one 59 frame each read attempt, with the 62 reads between them.
  EXPECT_EQ(CountOf(sent, 58), 1);
  EXPECT_EQ(CountOf(sent, 62), 4);
  EXPECT_EQ(CountOf(sent, 59), 1);
  for (const auto& c : sent)
    if (c[1] == 58) {
      // The name is a NUL-terminated string from byte 2, in a 20-byte field, so byte 22 holds the
      // 'r' that follows it.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c[2])), "SignInfoBg.img");
      EXPECT_EQ(c[22], 'r');
    }
  // The 26-letter name is cut to its first 20 letters, which is the name the "twenty" file was
  // stored under.
  ASSERT_TRUE(pad->ReadResourceFile("ABCDEFGHIJKLMNOPQRSTUVWXYZ", data));
  EXPECT_EQ(data, "twenty");
  // An empty file is a success with empty data; a missing file is a failure.
  EXPECT_TRUE(pad->ReadResourceFile("Empty.img", data));
  EXPECT_EQ(data, "");
  EXPECT_FALSE(pad->ReadResourceFile("Missing.img", data));

  // With this value set, the pad keeps answering past the end, yet still only four chunks are
  // read.
  ASSERT_EQ(setValue_(device_, PVV_VALUE_FILE_NO_END, 1), 0u);
  from = Sent();
  ASSERT_TRUE(pad->ReadResourceFile("SignInfoBg.img", data));
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(CountOf(Features(from), 62), 4);
}

// The pad goes away in the middle of a long file: the read fails, the data
// is dropped, and nothing is retried on a pad that is gone.
TEST_F(HidColour, APadUnpluggedDuringAReadFailsIt) {
  // 60*4096 = 245760 bytes, long enough that the reader thread is still mid-file when the pads are
  // reloaded.
  SetFile("Big.img", 1, Pattern(60 * 4096));
  auto pad = Pad();
  std::string data;
  bool result = true;
  std::thread reader([&] { result = pad->ReadResourceFile("Big.img", data); });
  // Once a few chunks have gone, the pads file without this pad.
  for (int i = 0; i < 2000; ++i) {
    // Polls about every millisecond, for up to 2000 tries, until three chunk reads are logged.
    const auto sent = Features();
    if (CountOf(sent, 62) >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string empty = folder_ + "/none.ini";
  // Loading an empty pad file removes every virtual pad, this one included.
  std::ofstream(empty) << "";
  ASSERT_EQ(load(empty.c_str()), 0u);
  reader.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(data.empty());
  // After the failure the pad object reports itself gone rather than reopening.
  EXPECT_TRUE(pad->Gone());
}

TEST_F(HidColour, AShortFileIsTriedThreeTimesEachClosed) {
  SetFile("SignInfoBg.img", 7, Pattern(5000));
  auto pad = Pad();
  // The next three reads of a file come back short.
  ASSERT_EQ(fault(device_, PVV_FILE_SHORT, 3), 0u);
  std::string data = "old";
  uint32_t from = Sent();
  EXPECT_FALSE(pad->ReadResourceFile("SignInfoBg.img", data));
  // A failed read clears the caller's string ("old" becomes empty) rather than leaving partial
  // data.
  EXPECT_EQ(data, "");
  auto sent = Features(from);
  // Three attempts, each with its own 58 and 59.
  EXPECT_EQ(CountOf(sent, 58), 3);
  EXPECT_EQ(CountOf(sent, 59), 3);
  // Two short reads, then a whole one.
  ASSERT_EQ(fault(device_, PVV_FILE_SHORT, 2), 0u);
  EXPECT_TRUE(pad->ReadResourceFile("SignInfoBg.img", data));
  EXPECT_EQ(data, Pattern(5000));
}

// The cache: a copy of the pad's length and id is served without reading the
// file; another id (same length) or length reads it again.
TEST_F(HidColour, CachedResourcesAreCheckedByLengthAndId) {
  SetFile("SignInfoBg.img", 7, Pattern(6000));
  auto pad = Pad();
  std::string data;
  ASSERT_TRUE(pad->CachedReadResource("SignInfoBg.img", data));
  const std::string file = folder_ + "/data/TP-TM0000011-SignInfoBg.img";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 6000u);
  uint32_t from = Sent();
  ASSERT_TRUE(pad->CachedReadResource("SignInfoBg.img", data));
  EXPECT_EQ(data, Pattern(6000));
  // No 58 means the second read came from the copy.
  EXPECT_EQ(CountOf(Features(from), 58), 0);

  std::string changed = Pattern(6000);
  // Same 6000-byte length but a new id 8, so only the id tells the copies apart.
  changed[0] ^= 1;
  SetFile("SignInfoBg.img", 8, changed);
  from = Sent();
  ASSERT_TRUE(pad->CachedReadResource("SignInfoBg.img", data));
  EXPECT_EQ(data, changed);
  EXPECT_EQ(CountOf(Features(from), 58), 1);

  // Without an id beside it, the length alone decides (as a copy of an older driver).
  std::filesystem::remove(file + ".id");
  SetFile("SignInfoBg.img", 9, Pattern(6000));
  from = Sent();
  ASSERT_TRUE(pad->CachedReadResource("SignInfoBg.img", data));
  // The pad now holds id 9's bytes, but with no id file and a matching length the stale copy
  // (`changed`) is served.
  EXPECT_EQ(data, changed);
  EXPECT_EQ(CountOf(Features(from), 58), 0);
}

TEST_F(HidColour, FreeRamIsLearntOnceAndThePadGoesBack) {
  ASSERT_EQ(setValue_(device_, PVV_VALUE_FREE_RAM, 3000000), 0u);
  auto pad = Pad();
  // The pad is put in stand-by first, so the test can check that asking for RAM returns it there.
  ASSERT_TRUE(pad->SetMode(hmStandBy));
  EXPECT_EQ(pad->GetRamFreeSpace(), 3000000u);
  ASSERT_NE(pad->GetStatusNew(), nullptr);
  EXPECT_EQ(pad->GetStatusNew()->Mode, 1) << "back to stand-by";
  const uint32_t from = Sent();
  EXPECT_EQ(pad->GetRamFreeSpace(), 3000000u);
  // The second call sends nothing; the value learnt the first time is reused.
  EXPECT_EQ(Sent(), from);
  // Filed under kind 11 for every model of the class.
  EXPECT_EQ(Globals().globDeviceRuntimeParams->GetParams(dkVireoGlyphTinzelM, "TM0000011").FreeRamSize, 3000000u);
}

// Against the free RAM a page counts its stream and its even-width pixels;
// without an answer the limit is 1 MiB. Nothing is sent for a refused page.
TEST_F(HidColour, PagesTooLargeForTheFreeRamAreRefusedBeforeSending) {
  const std::string stream(1000, 'x');
  // The width 641 is rounded up to an even 642, so needed = 1000 + 642*480*2 = 617320 bytes.
  const uint32_t needed = 1000 + 642 * 480 * 2;
  {
    ASSERT_EQ(setValue_(device_, PVV_VALUE_FREE_RAM, needed - 1), 0u);
    auto pad = Pad();
    const uint32_t from = Sent();
    EXPECT_EQ(pad->ShowPageFromStream("1/2", stream, 641, 480), vdrImageTooLarge);
    // Neither 100 nor 54 is sent for a page that was refused.
    EXPECT_EQ(CountOf(Features(from), 100), 0);
    EXPECT_EQ(CountOf(Features(from), 54), 0);
  }
  {
    // A fresh holder forgets the free RAM learnt above, so the new value is asked for.
    Globals().globDeviceRuntimeParams = std::make_unique<TDeviceRuntimeParamsHolder>();
    ASSERT_EQ(setValue_(device_, PVV_VALUE_FREE_RAM, needed), 0u);
    auto pad = Pad();
    EXPECT_EQ(pad->ShowPageFromStream("1/2", stream, 641, 480), vdrSuccess);
    const std::vector<uint8_t> text = Data(PVV_DATA_PAGE_TEXT);
    EXPECT_EQ(std::string(text.begin(), text.end()), "1/2");
  }
  {
    Globals().globDeviceRuntimeParams = std::make_unique<TDeviceRuntimeParamsHolder>();
    // 0 counts as no answer, so the 1 MiB limit applies.
    ASSERT_EQ(setValue_(device_, PVV_VALUE_FREE_RAM, 0), 0u);
    auto pad = Pad();
    // The stream is 1048576 - 960000 + 1 = 88577 bytes; with the 800*600*2 pixels it is one byte
    // over 1 MiB.
    EXPECT_EQ(pad->ShowPageFromStream("1", std::string(0x100000 - 800 * 600 * 2 + 1, 'x'), 800, 600),
              vdrImageTooLarge);
    // 0x100001 is one byte over 1 MiB, which is refused for a foreground image too.
    EXPECT_EQ(pad->SetForegroundImage(std::string(0x100001, 'x')), vdrImageTooLarge);
  }
}

// A page shown through the document view: the pad's own decoder gets the
// picture's 565 codes; a refused transfer stops the steps.
TEST_F(HidColour, ADocumentPageReachesThePadsBuffer) {
  ASSERT_EQ(setValue_(device_, PVV_VALUE_FREE_RAM, 4000000), 0u);
  auto pad = Pad();
  TBitmap page(30, 20, 24);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) page.SetPixel(x, y, y < 10 ? 0x00FFFFFF : uint32_t(x * 8) | (uint32_t(y * 12) << 8));
  EXPECT_EQ(pad->ViewDocument("3", page, true, true), vdrSuccess);
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> codes(30 * 20);
  ASSERT_EQ(namedBitmap_(device_, "Bmp_PdfPage", &width, &height, codes.data(), uint32_t(codes.size())), 0u);
  ASSERT_EQ(width, 30u);
  ASSERT_EQ(height, 20u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const uint32_t r = y < 10 ? 255 : uint32_t(x * 8), g = y < 10 ? 255 : uint32_t(y * 12), b = y < 10 ? 255 : 0;
      // The 565 code puts the top byte's colour in the high 5 bits, the middle byte in 6 and the
      // low byte in the low 5. For example, x=10, y=15 gives r=80, g=180, b=0, so (45<<5)|10 =
      // 1450; white gives 65535.
      const uint16_t expected = uint16_t(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3));
      ASSERT_EQ(codes[std::size_t(y * 30 + x)], expected) << x << "," << y;
    }
  ASSERT_NE(pad->GetStatusNew(), nullptr);
  // 5 is the mode hmViewDoc reports in the first test.
  EXPECT_EQ(pad->GetStatusNew()->Mode, 5);

  ASSERT_EQ(fault(device_, PVV_REFUSE_WRITES, 1), 0u);
  const uint32_t from = Sent();
  EXPECT_EQ(pad->ViewDocument("4", page, false, true), vdrError);
  EXPECT_EQ(CountOf(Features(from), 100), 0);
  // Once the pad refuses writes, no 100 and no 70 follow the failed transfer.
  EXPECT_EQ(CountOf(Features(from), 70), 0);
}

TEST_F(HidColour, SigningOnTheShownPageSendsNoPageAndNoRectangle) {
  auto pad = Pad();
  DriverGlobals& g = Globals();
  g.SignOnCurrentPage = true;
  uint32_t from = Sent();
  // Signing on the current page sends nothing at all.
  EXPECT_TRUE(pad->PrepareSignPage());
  EXPECT_EQ(Sent(), from);
  // The sign-mode parameter follows the global: 6 when signing on the shown page, 0 otherwise.
  EXPECT_EQ(pad->GetSignModeParam(), 6);
  g.SignOnCurrentPage = false;
  EXPECT_EQ(pad->GetSignModeParam(), 0);
  // With neither page nor foreground only the rectangle goes.
  from = Sent();
  EXPECT_TRUE(pad->PrepareSignPage());
  const auto sent = Features(from);
  ASSERT_EQ(sent.size(), 1u);
  // Command 101 is the one command left.
  EXPECT_EQ(sent[0][1], 101);
}

}  // namespace
}  // namespace pvpad::test
