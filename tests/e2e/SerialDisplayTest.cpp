// The serial pads' display through the exported API: what a capture start
// shows, drawing while it runs, the pen echo, and the after-sign logo; the
// virtual pad decodes the bytes. A mismatch leaves both pictures (PBM) beside
// the library's log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "CaptureHost.h"
#include "platform/ImageCodec.h"
#include "platform/Registry.h"
#include "script/StrokeScript.h"

namespace pvpad::e2e {
namespace {

// The serial port shared by the display tests; the virtual pad is started on it and the settings
// string handed to the host names it, so the two must agree.
constexpr int kDisplayCom = 211;

// Adds the display functions of the exported API to the capture host; each member is typed by the
// same-named global declaration, so a signature change in the API header breaks the build here
// rather than at run time.
class TDisplayHost : public TCaptureHost {
 public:
  using TCaptureHost::TCaptureHost;
// Declares a member named like the export and fills it at construction through Function<> with the
// export's name; the macro is undefined after the list so the name stays local.
#define PVPAD_HOST_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_HOST_FN(LCDTextOut);
  PVPAD_HOST_FN(LCDLineOut);
  PVPAD_HOST_FN(LCDImage);
  PVPAD_HOST_FN(LCDImageEx);
  PVPAD_HOST_FN(LCDImageExR);
  PVPAD_HOST_FN(ClearLCD);
  PVPAD_HOST_FN(SetSignText);
  PVPAD_HOST_FN(SetSignImage);
  PVPAD_HOST_FN(SetSignImageEx);
  PVPAD_HOST_FN(SetLCDMode);
  PVPAD_HOST_FN(SetLCDDefaultPictureOptions);
#undef PVPAD_HOST_FN
};

using TPixels = std::set<std::pair<int, int>>;

// Both end points; step k moves the minor axis floor((2k minor + major - 1) / (2 major)).
void AddLine(TPixels& p, int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  // The step signs let a line run in any direction; horizontal and vertical lines get a zero minor
  // axis.
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  // On a tie (dx == dy) x is the major axis, so a diagonal moves one step on both axes per k.
  const bool xMajor = dx >= dy;
  const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  for (int k = 0; k <= major; ++k) {
    // This rounds k·minor/major to the nearest integer, with exact halves going down. For (100,
    // 100)-(110, 105): major 10, minor 5; k = 1 gives 19 / 20 = 0, k = 2 gives 29 / 20 = 1, k = 10
    // gives 109 / 20 = 5, landing on the end point. A single point (major 0) skips the division.
    const int m = major == 0 ? 0 : (2 * k * minor + major - 1) / (2 * major);
    // A set, so points shared by overlapping lines count once.
    p.insert(xMajor ? std::pair{x1 + sx * k, y1 + sy * m} : std::pair{x1 + sx * m, y1 + sy * k});
  }
}

// The default picture from its coordinates.
TPixels DefaultPicture() {
  TPixels p;
  // Four lines of a frame round the display, a doubled horizontal line, and two groups of parallel
  // slanted lines (four and three); the picture-options test reuses all but the first four.
  const int lines[][4] = {{5, 18, 314, 18},    {5, 229, 314, 229},  {5, 18, 5, 229},     {314, 18, 314, 229},
                          {15, 156, 299, 156}, {15, 157, 299, 157}, {12, 130, 24, 162},  {13, 130, 25, 162},
                          {14, 130, 26, 162},  {15, 130, 27, 162},  {27, 130, 12, 168},  {28, 130, 13, 168},
                          {29, 130, 14, 168}};
  for (const auto& l : lines) AddLine(p, l[0], l[1], l[2], l[3]);
  return p;
}

// Collects every set pixel; as a set, comparison with an expected set ignores scan order.
TPixels DarkPixels(const virt::SerialDisplay& d) {
  TPixels p;
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x)
      if (d.Pixel(x, y)) p.insert({x, y});
  return p;
}

// The display once the pad has heard `expected` (or after the time limit).
virt::SerialDisplay WaitForPixels(const virt::VirtualSerialPad& pad, const TPixels& expected,
                                  std::chrono::milliseconds limit = 5s) {
  // Polls every 10 ms. On timeout it returns the last display without failing, so the caller's
  // SamePicture reports the mismatch. An empty `expected` returns as soon as the display is blank.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    virt::SerialDisplay d = pad.Display();
    if (DarkPixels(d) == expected || std::chrono::steady_clock::now() > end) return d;
    std::this_thread::sleep_for(10ms);
  }
}

// Compares, and on a mismatch writes what the pad shows and what was expected.
::testing::AssertionResult SamePicture(const TInstalledLibrary& lib, const virt::SerialDisplay& shown,
                                       const TPixels& expected, const std::string& name) {
  const TPixels dark = DarkPixels(shown);
  if (dark == expected) return ::testing::AssertionSuccess();
  // The expected picture gets the shown one's size, so the two files line up pixel for pixel.
  virt::SerialDisplay want(shown.Width(), shown.Height());
  for (auto [x, y] : expected) want.SetPixel(x, y, true);
  shown.WriteComposedPbm(lib.Folder() + "/" + name + "-shown.pbm");
  want.WritePbm(lib.Folder() + "/" + name + "-expected.pbm");
  // Missing and extra are counted separately, so the message says which way the pictures differ.
  size_t missing = 0, extra = 0;
  for (const auto& px : expected) missing += dark.count(px) == 0;
  for (const auto& px : dark) extra += expected.count(px) == 0;
  return ::testing::AssertionFailure() << name << ": " << missing << " pixels missing, " << extra
                                       << " extra; pictures in " << lib.Folder();
}

// A horizontal stroke through the echo area: display row (2000 - 1090) / 8.3 = 109,
// columns (x - 670) / 8.5 from 109 on; long enough for the capture's type phase.
std::string EchoStroke() {
  // Device units: x runs 1600 to 1600 + 59 × 15 = 2485 at y 2000, which by the formula above
  // covers columns 109 to about 213 in row 109.
  std::string s = "units device\npen down\n";
  for (int i = 0; i < 60; ++i) s += "move " + std::to_string(1600 + i * 15) + " 2000 100 10\n";
  return s + "pen up\n";
}

PVBitmap BitmapHandle(const std::vector<uint8_t>& pixels, int w, int h) {
  // The handle points into `pixels` and copies nothing, so the vector must outlive it; 24 bits,
  // rows of w × 3 bytes, and its first field the struct size, which tests corrupt on purpose.
  return PVBitmap{sizeof(PVBitmap), w, h, w * 3, 24, pixels.data()};
}

// Members start in declaration order: pad type, host, then the pad on the port, and last the
// settings built from the pad's identity, which needs the pad already started.
class SerialDisplay : public ::testing::Test {
 protected:
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb-lcd");
  TDisplayHost host;
  std::unique_ptr<virt::VirtualSerialPad> pad = StartSerialPad(type, kDisplayCom);
  std::string settings = SerialSettings(pad->Options().Identity, kDisplayCom, type.ExpectedName);
};

TEST_F(SerialDisplay, CaptureStartShowsThePreparedContent) {
  ShortText hello = Short("Hello"), name = Short("   Name");
  host.SetSignText(0, hello.data());
  host.SetSignText(2, name.data());
  std::vector<uint8_t> signImage(9600, 0);
  // 40 bytes per 320-pixel row (9600 = 40 × 240); this image reads bits low first: 0x01 in byte 0
  // is x 0, 0x80 in byte 1 is x 15.
  signImage[0] = 0x01;            // (0, 0)
  signImage[1] = 0x80;            // (15, 0)
  signImage[40 * 200 + 20] = 0x03;  // (160, 200), (161, 200)
  host.SetSignImage(1, signImage.data());
  std::vector<uint8_t> extra(9600, 0);
  // The row layout reads bits high first: 0xF0 in byte 10 (x 80..87) lights x 80..83.
  extra[40 * 50 + 10] = 0xF0;     // row layout: (80..83, 50)
  host.SetSignImageEx(1, 0, 320, 240, extra.data(), uint32_t(extra.size()));
  ASSERT_TRUE(host.Start(settings));

  // Both images and the default picture are expected together, so the second image adds to the
  // first rather than replacing it.
  TPixels expected = DefaultPicture();
  for (auto px : {std::pair{0, 0}, {15, 0}, {160, 200}, {161, 200}, {80, 50}, {81, 50}, {82, 50}, {83, 50}})
    expected.insert(px);
  const virt::SerialDisplay d = WaitForPixels(*pad, expected);
  EXPECT_TRUE(SamePicture(host, d, expected, "start"));
  EXPECT_EQ(d.TextRow(0), "Hello");
  // Row 1 is empty: the signing text takes it at its column 1.
  EXPECT_EQ(d.TextRow(1), std::string(1, '\0') + "Pennavox");
  // The three leading spaces of "   Name" come back as three zero cells, not as spaces.
  EXPECT_EQ(d.TextRow(2), std::string(3, '\0') + "Name");
  // The pad decoded every byte and nothing was written outside the display.
  EXPECT_EQ(d.UnknownBytes(), 0);
  EXPECT_EQ(d.OutOfRangeWrites(), 0);
  // 2048 bytes is 256 glyphs of 8 bytes; each glyph sits at its code × 8, so this compares the one
  // for 0x41 byte for byte.
  ASSERT_EQ(d.Font().size(), 2048u);
  EXPECT_EQ(std::vector<uint8_t>(d.Font().begin() + 0x41 * 8, d.Font().begin() + 0x42 * 8),
            (std::vector<uint8_t>{0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}));
  // The glyph for 0x20, the space, must be blank.
  EXPECT_TRUE(std::all_of(d.Font().begin() + 0x20 * 8, d.Font().begin() + 0x21 * 8, [](uint8_t b) { return b == 0; }));
  ASSERT_TRUE(host.Stop());
}

TEST_F(SerialDisplay, PictureOptionsAndPageLayoutImage) {
  ShortText one = Short("Row one"), two = Short("x");
  host.SetSignText(1, one.data());
  host.SetSignText(2, two.data());
  host.SetLCDDefaultPictureOptions(0, 1, 1);  // no frame
  std::vector<uint8_t> pages(9600, 0);
  // Page layout: 320 bytes per page, one per column, each covering 8 rows, so byte 320 × 2 + 7 is
  // page 2, column 7; bit 0 is row 16 and bit 7 row 23.
  pages[320 * 2 + 7] = 0x81;  // page 2, column 7: rows 16 and 23
  host.SetSignImageEx(1, 1, 320, 240, pages.data(), uint32_t(pages.size()));
  ASSERT_TRUE(host.Start(settings));
  TPixels expected;
  // The default picture without its four frame lines.
  const int lines[][4] = {{15, 156, 299, 156}, {15, 157, 299, 157}, {12, 130, 24, 162}, {13, 130, 25, 162},
                          {14, 130, 26, 162},  {15, 130, 27, 162},  {27, 130, 12, 168}, {28, 130, 13, 168},
                          {29, 130, 14, 168}};
  for (const auto& l : lines) AddLine(expected, l[0], l[1], l[2], l[3]);
  expected.insert({7, 16});
  expected.insert({7, 23});
  const virt::SerialDisplay d = WaitForPixels(*pad, expected);
  EXPECT_TRUE(SamePicture(host, d, expected, "options"));
  // Row 1 holds text from column 0: the signing text does not fit before it.
  EXPECT_EQ(d.TextRow(1), "Row one");
  ASSERT_TRUE(host.Stop());

  // Without the default picture nothing but the texts.
  host.SetLCDMode(0);
  ASSERT_TRUE(host.Start(settings));
  // Mode 0 also drops the default picture's lines; only the page image's two pixels remain.
  const virt::SerialDisplay d2 = WaitForPixels(*pad, {{7, 16}, {7, 23}});
  EXPECT_TRUE(SamePicture(host, d2, {{7, 16}, {7, 23}}, "no-default"));
  ASSERT_TRUE(host.Stop());
}

TEST_F(SerialDisplay, DrawingDuringACaptureAndTheEcho) {
  // No default picture, so every dark pixel below comes from this test's own calls.
  host.SetLCDMode(0);
  ASSERT_TRUE(host.Start(settings));
  ShortText hi = Short("Hi");
  // Inside the text cells the call returns -1 and draws (row 10, column 5 is checked below); at
  // column 40 it returns 0, and row 10 holds nothing there.
  EXPECT_EQ(host.LCDTextOut(5, 10, hi.data()), -1);
  EXPECT_EQ(host.LCDTextOut(40, 10, hi.data()), 0) << "outside the text cells";
  // Expected to light the same pixels as AddLine for these end points.
  host.LCDLineOut(100, 100, 110, 105);
  // All-zero 24-bit pixels are black, and black comes out dark: the 8 × 2 image fills x 200..207,
  // y 50..51.
  std::vector<uint8_t> black(8 * 2 * 3, 0);
  const PVBitmap image = BitmapHandle(black, 8, 2);
  host.LCDImage(200, 50, &image);
  PVBitmap broken = image;
  // A wrong struct-size field: LCDImage draws nothing and LCDImageEx returns -1.
  broken.size = 4;
  host.LCDImage(0, 0, &broken);  // refused
  EXPECT_EQ(host.LCDImageEx(0, 250, 60, &broken), -1);
  TPixels expected;
  AddLine(expected, 100, 100, 110, 105);
  for (int y = 50; y < 52; ++y)
    for (int x = 200; x < 208; ++x) expected.insert({x, y});
  virt::SerialDisplay d = WaitForPixels(*pad, expected);
  EXPECT_TRUE(SamePicture(host, d, expected, "drawing"));
  EXPECT_EQ(d.TextRow(10), std::string(5, '\0') + "Hi");

  // Kinds: 0 draws, 1 keeps the after-sign logo, 2-5 not on this pad, 6 and up nothing.
  EXPECT_EQ(host.LCDImageEx(0, 250, 60, &image), 0);
  for (int y = 60; y < 62; ++y)
    for (int x = 250; x < 258; ++x) expected.insert({x, y});
  // Kinds 2 to 5 return -1 on this pad, and LCDImageExR refuses kind 3 as well.
  for (int kind : {2, 3, 4, 5}) EXPECT_EQ(host.LCDImageEx(uint16_t(kind), 0, 0, &image), -1) << kind;
  EXPECT_EQ(host.LCDImageExR(3, 0, 0, &image), -1);
  EXPECT_EQ(host.LCDImageEx(6, 0, 0, &image), 0);
  // Kinds 6 and up return 0 and draw nothing, even with a null bitmap.
  EXPECT_EQ(host.LCDImageEx(7, 0, 0, nullptr), 0);
  std::vector<uint8_t> logoPixels(4 * 3 * 3, 0);
  const PVBitmap logo = BitmapHandle(logoPixels, 4, 3);
  // Kind 1 returns 0 but draws nothing now, so `expected` is unchanged; its 4 × 3 block appears
  // only after the stop.
  EXPECT_EQ(host.LCDImageEx(1, 0, 0, &logo), 0);
  d = WaitForPixels(*pad, expected);
  EXPECT_TRUE(SamePicture(host, d, expected, "kinds"));

  // The pen in the echo area draws its path on the display.
  host.ClearLCD(0, 0, 0);
  d = WaitForPixels(*pad, {});
  EXPECT_TRUE(DarkPixels(d).empty());
  EXPECT_TRUE(d.TextRow(10).empty());
  auto script = virt::ParseStrokeScript(EchoStroke());
  ASSERT_TRUE(script.Ok());
  pad->Play(script.Script);
  ASSERT_TRUE(pad->WaitIdle(10s));
  TPixels echo;
  const auto end = std::chrono::steady_clock::now() + 5s;
  do {
    echo = DarkPixels(pad->Display());
    std::this_thread::sleep_for(20ms);
  } while ((echo.empty() || !echo.count({200, 109})) && std::chrono::steady_clock::now() < end);
  ASSERT_FALSE(echo.empty()) << "the stroke was echoed";
  // (2000 - 1090) / 8.3 = 109.6, truncated to 109.
  for (auto [x, y] : echo) EXPECT_EQ(y, 109) << x;  // (2000 - 1090) / 8.3
  // Moves are 15 units apart, about 1.8 columns, so an unbroken run from 150 to 200 means the echo
  // joins the points rather than only plotting them.
  for (int x = 150; x <= 200; ++x) EXPECT_TRUE(echo.count({x, 109})) << x;

  // stopCapture: cleared, the logo of kind 1 at (85, 100), the logo text at (1, 4).
  ASSERT_TRUE(host.Stop());
  ASSERT_TRUE(pad->WaitForCloses(2, 5s)) << "everything up to the closing byte was heard";
  // The 4 × 3 black logo passed with kind 1 lands at x 85..88, y 100..102.
  TPixels logoAt;
  for (int y = 100; y < 103; ++y)
    for (int x = 85; x < 89; ++x) logoAt.insert({x, y});
  d = WaitForPixels(*pad, logoAt);
  EXPECT_TRUE(SamePicture(host, d, logoAt, "after-sign"));
  EXPECT_EQ(d.TextRow(4), std::string(1, '\0') + "Signed on a Pennavox pad");
}

TEST_F(SerialDisplay, NoEchoWithOption8) {
  host.SetLCDMode(0);
  // With driver options 0x18 the same stroke yields frames but no echo.
  host.SetDriverOptions(0x18, 0);
  ASSERT_TRUE(host.Start(settings));
  auto script = virt::ParseStrokeScript(EchoStroke());
  ASSERT_TRUE(script.Ok());
  pad->Play(script.Script);
  ASSERT_TRUE(pad->WaitIdle(10s));
  // Three frames show the stroke reached the host; the 200 ms pause gives any echo time to arrive
  // before the display is checked.
  ASSERT_TRUE(host.WaitForFrames(3));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(DarkPixels(pad->Display()).empty());
  ASSERT_TRUE(host.Stop());
}

std::string BrandingFile(const std::string& text, bool withLogo) {
  auto i32 = [](uint32_t v) {
    std::string s;
    // Little-endian: least significant byte first.
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  // Each section is a zero-terminated name, a 32-bit length, then its content. The text's length
  // is its bytes + 1 for the zero + 8 for the two numbers 3 and 6, which the test below finds as
  // column 3, row 6.
  std::string file = std::string("LCD Logo Text") + '\0' + i32(uint32_t(text.size() + 9)) + text + '\0' + i32(3) + i32(6);
  if (withLogo)
    file += std::string("LCD Logo") + '\0' + i32(2 * 2 * 4 + 8) + i32(2) + i32(2) + i32(0) + i32(0xFFFFFF) +
            i32(0xFFFFFF) + i32(0);
  return file + '\0';
}

// The file "Branding file" names comes first, then "default.kbr" beside the library.
TEST(SerialDisplayBranding, TheBrandingFilesLogoAndText) {
  struct TCase {
    bool named, besideLibrary;
    std::string text;
  };
  // Named only, beside the library only, and both; the third expects "Named", so the registry's
  // file wins over default.kbr.
  const TCase cases[] = {{true, false, "Named"}, {false, true, "Beside"}, {true, true, "Named"}};
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb-lcd");
  for (const auto& c : cases) {
    const std::string folder = test::MakeTempFolder("brand");
    std::ofstream(folder + "/brand.kbr", std::ios::binary) << BrandingFile("Named", true);
    const std::string libraryFolder = test::MakeTempFolder("brandlib");
    if (c.besideLibrary) std::ofstream(libraryFolder + "/default.kbr", std::ios::binary) << BrandingFile("Beside", true);
    if (c.named) {
      // The path carries a space on each side, which the library is expected to ignore.
      ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\Driver",
                                                  "Branding file", " " + folder + "/brand.kbr "));
    }
    {
      TInstallOptions options{true, libraryFolder, ""};
      // Host and pad live only in this block, so both are gone before the registry value is
      // deleted.
      TDisplayHost host(options);
      auto pad = StartSerialPad(type, kDisplayCom);
      host.SetLCDMode(0);
      ASSERT_TRUE(host.Start(SerialSettings(pad->Options().Identity, kDisplayCom, type.ExpectedName)));
      ASSERT_TRUE(host.Stop());
      ASSERT_TRUE(pad->WaitForCloses(2, 5s)) << "everything up to the closing byte was heard";
      const TPixels logo{{85, 100}, {86, 101}};
      const virt::SerialDisplay d = WaitForPixels(*pad, logo);
      EXPECT_TRUE(SamePicture(host, d, logo, "branding"));
      EXPECT_EQ(d.TextRow(6), std::string(3, '\0') + c.text);
    }
    // Removed after every case so the next case and later tests start without it.
    platform::Registry::DeleteValue(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\Driver", "Branding file");
  }
}

// Branding files that cannot be used: start-up goes on with the default
// texts, logs the reason, and reads nothing it does not need.
TEST(SerialDisplayBranding, HostileBrandingFilesLeaveTheDefaults) {
  const std::string folder = test::MakeTempFolder("brand");
  const std::string sparse = folder + "/sparse.kbr", fifo = folder + "/fifo.kbr";
  {
    std::ofstream(sparse, std::ios::binary) << "";
    // 300 MiB made by truncate with no data written, so the test file costs no disk.
    ASSERT_EQ(truncate(sparse.c_str(), off_t(300) << 20), 0);
  }
  // A FIFO with no writer: opening or reading it would wait, so a test that passes shows the type
  // is checked before any read.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto i32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // One picture of 16384 x 4097 with its pixels: far above the read limit.
  const std::string huge = folder + "/huge.kbr";
  {
    const std::string head = std::string("LCD Logo") + '\0' + i32(0) + i32(16384) + i32(4097);
    std::ofstream(huge, std::ios::binary) << head;
    // Header plus 16384 × 4097 × 4 = 268,500,992 pixel bytes, again sparse.
    ASSERT_EQ(truncate(huge.c_str(), off_t(head.size()) + off_t(16384) * 4097 * 4), 0);
  }
  // A picture wider than any the library holds, its pixels in a small file.
  const std::string wide = folder + "/wide.kbr";
  {
    const std::string head = std::string("LCD Logo") + '\0' + i32(0) + i32(8192) + i32(1);
    std::ofstream(wide, std::ios::binary) << head << std::string(8192 * 4 + 1, '\0');
  }
  struct TCase {
    std::string path, reason;
  } cases[] = {
      {sparse, "is larger than"}, {"/dev/zero", "is not a regular file"}, {fifo, "is not a regular file"},
      {huge, "is larger than"}, {wide, "is no branding file"},
  };
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb-lcd");
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\Driver",
                                                "Branding file", c.path));
    {
      TDisplayHost host;
      auto pad = StartSerialPad(type, kCom);
      host.SetLCDMode(0);
      ASSERT_TRUE(host.Start(SerialSettings(pad->Options().Identity, kCom, type.ExpectedName))) << c.path;
      ASSERT_TRUE(host.Stop());
      ASSERT_TRUE(pad->WaitForCloses(2, 5s)) << c.path;
      const auto lines = host.LogLines();
      // One log line must hold both the path with its reason and "the defaults stay.".
      const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("LoadBrandingFile: " + c.path + " " + c.reason) != std::string::npos &&
               l.find("the defaults stay.") != std::string::npos;
      });
      EXPECT_TRUE(logged) << c.path;
    }
    platform::Registry::DeleteValue(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\Driver", "Branding file");
  }
}

// Without a branding logo the signing application's "PadLogo.bmp" is drawn at (85, 100).
TEST(SerialDisplayPadLogo, TheSigningApplicationsBitmap) {
  const std::string app = test::MakeTempFolder("inkwell");
  TBitmap logo(3, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) logo.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFF : 0);
  const std::string bmp = platform::EncodeBmp(logo);
  std::ofstream(app + "/PadLogo.bmp", std::ios::binary) << bmp;
  // InstallDir names an executable inside the temporary folder; PadLogo.bmp sits beside it.
  ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\InkwellSuite",
                                              "InstallDir", app + "/Inkwell.exe"));
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb-lcd");
  {
    TDisplayHost host;
    auto pad = StartSerialPad(type, kDisplayCom);
    host.SetLCDMode(0);
    ASSERT_TRUE(host.Start(SerialSettings(pad->Options().Identity, kDisplayCom, type.ExpectedName)));
    ASSERT_TRUE(host.Stop());
    ASSERT_TRUE(pad->WaitForCloses(2, 5s)) << "everything up to the closing byte was heard";
    const TPixels expected{{85, 100}, {87, 100}, {86, 101}};
    const virt::SerialDisplay d = WaitForPixels(*pad, expected);
    EXPECT_TRUE(SamePicture(host, d, expected, "padlogo"));
    EXPECT_EQ(d.TextRow(4), std::string(1, '\0') + "Signed on a Pennavox pad");
  }
  platform::Registry::DeleteValue(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\InkwellSuite", "InstallDir");
}

// The process's peak resident size, in kB.
long PeakResidentKb() {
  // Linux only: reads the VmHWM line, and stol skips the spaces and stops before " kB". Returns -1
  // if the line is absent.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A "PadLogo.bmp" that promises more than it holds, or is a FIFO: the stop
// allocates nothing for it, never waits on it, and says why it drew nothing.
TEST(SerialDisplayPadLogo, AHostileLogoFileCostsTheStopNothing) {
  const std::string app = test::MakeTempFolder("inkwell");
  std::string header = "BM";
  auto put = [&header](uint32_t v, int n) { for (int i = 0; i < n; ++i) header += char((v >> (8 * i)) & 0xFF); };
  // A 14-byte file header and 40-byte info header (54 bytes, pixels said to start at 54), 8192 ×
  // 8192, 1 plane, 32 bits, with no pixel bytes behind it.
  put(54, 4); put(0, 4); put(54, 4); put(40, 4); put(8192, 4); put(8192, 4);
  put(1, 2); put(32, 2); put(0, 4); put(0, 4); put(0, 4); put(0, 4); put(0, 4); put(0, 4);
  ASSERT_TRUE(platform::Registry::WriteString(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\InkwellSuite",
                                              "InstallDir", app + "/Inkwell.exe"));
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb-lcd");
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "8192 x 8192 header");
    // Cleared before each case because mkfifo fails on an existing path.
    std::filesystem::remove(app + "/PadLogo.bmp");
    if (fifo) {
      ASSERT_EQ(mkfifo((app + "/PadLogo.bmp").c_str(), 0600), 0);
    } else {
      std::ofstream(app + "/PadLogo.bmp", std::ios::binary) << header;
    }
    TDisplayHost host;
    auto pad = StartSerialPad(type, kDisplayCom);
    host.SetLCDMode(0);
    ASSERT_TRUE(host.Start(SerialSettings(pad->Options().Identity, kDisplayCom, type.ExpectedName)));
    // Measured after Start, so only growth during the stop counts; 16 MiB is far below the 8192 ×
    // 8192 × 4 bytes the header promises.
    const long before = PeakResidentKb();
    ASSERT_TRUE(host.Stop());  // a stop that waited on the FIFO would never come back
    EXPECT_LT(PeakResidentKb() - before, 16 * 1024) << "kB of peak growth";
    ASSERT_TRUE(pad->WaitForCloses(2, 5s));
    if (fifo) {
      EXPECT_GE(FindLine(host.LogLines(), "stopCapture: PadLogo.bmp is not a regular file; not drawn."), 0);
    }
  }
  platform::Registry::DeleteValue(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\InkwellSuite", "InstallDir");
}

TEST(SerialDisplayNone, APadWithoutDisplayGetsNoDisplayBytes) {
  // A pad type without a display: drawing calls return 0, and no clear, font load or pixel reaches
  // it.
  const virt::SerialPadType& type = *virt::FindSerialPadType("zpad-usb");
  TDisplayHost host;
  auto pad = StartSerialPad(type, kDisplayCom);
  ShortText text = Short("Hello");
  host.SetSignText(0, text.data());
  ASSERT_TRUE(host.Start(SerialSettings(pad->Options().Identity, kDisplayCom, type.ExpectedName)));
  EXPECT_EQ(host.LCDTextOut(0, 0, text.data()), 0);
  host.LCDLineOut(0, 0, 10, 10);
  ASSERT_TRUE(host.Stop());
  ASSERT_TRUE(pad->WaitForCloses(2, 5s));
  const auto d = pad->Display();
  EXPECT_EQ(d.TextClears() + d.PixelClears() + d.FontLoads(), 0);
  EXPECT_TRUE(DarkPixels(d).empty());
  const auto received = pad->Received();
  ASSERT_FALSE(received.empty());
  // Bytes still went to the pad, the last being '*'.
  EXPECT_EQ(received.back(), uint8_t('*'));
}

TEST(SerialDisplayFake, PictureKindsWithoutACapture) {
  TDisplayHost host;
  // Every odd pixel white; with an odd width of 641 the pattern shifts by one each row.
  std::vector<uint8_t> px(641 * 480 * 3);
  for (size_t p = 0; p < size_t(641 * 480); ++p)
    if (p % 2) px[3 * p] = px[3 * p + 1] = px[3 * p + 2] = 0xFF;
  const PVBitmap page = BitmapHandle(px, 641, 480);
  EXPECT_EQ(host.LCDImageEx(4, 0, 0, &page), 0);
  EXPECT_EQ(host.LCDImageEx(1, 0, 0, &page), 0);
  EXPECT_EQ(host.LCDImageEx(5, 0, 0, &page), 0);  // no sign-info background: nothing
  // LCDImageExR with kind 2 returns 1 here.
  EXPECT_EQ(host.LCDImageExR(2, 0, 0, &page), 1);
  EXPECT_EQ(host.LCDImageEx(0, 0, 0, nullptr), 0);
  PVBitmap broken = page;
  // A stride of 3 bytes is shorter than a 641-pixel row, and the call returns -1.
  broken.stride = 3;
  EXPECT_EQ(host.LCDImageEx(4, 0, 0, &broken), -1);
  std::vector<uint8_t> large(1100 * 480 * 3);
  for (size_t p = 0; p < size_t(1100 * 480); ++p)
    if (p % 2) large[3 * p] = large[3 * p + 1] = large[3 * p + 2] = 0xFF;
  const PVBitmap tooLarge = BitmapHandle(large, 1100, 480);
  // Too large a page returns 2 and is logged, not stored.
  EXPECT_EQ(host.LCDImageEx(4, 0, 0, &tooLarge), 2);
  const auto lines = host.LogLines();
  auto logged = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("TLCDHLFake.StoreSignPage: image saved (615368 bytes), bitmap size is 641x480 pixels."));
  EXPECT_TRUE(logged(
      "TLCDHLFake.StoreSignPage: image too large (1056008 bytes compressed, 1056000 bytes uncompressed)."));
}

}  // namespace
}  // namespace pvpad::e2e
