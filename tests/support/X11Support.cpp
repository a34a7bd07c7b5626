/*
 * Helpers that let window tests drive and inspect windows on the X server named by DISPLAY. Input
 * goes through the xdotool command run by Xdo, while queries, close requests and screenshots use
 * Xlib directly, each call opening and closing its own connection, so no state is shared between
 * calls. Queries that can race a window's disappearance install an error handler that ignores X
 * errors and sync before restoring the previous one. Captured images feed the pixel counters and
 * colour tests, and Eventually repeats capture and check, saving a PNG of the last image whether
 * it passes or not.
 */
#include "X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace pvpad::test::x11 {
namespace {

// Lets unique_ptr close the connection, so every return or throw below releases it.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// XOpenDisplay(nullptr) connects to the server named by DISPLAY; throwing here fails the test
// instead of handing a null Display to later Xlib calls.
DisplayPtr Open() {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) throw std::runtime_error("test: cannot open the display");
  return d;
}

// A window that went away between two requests must fail the request, not the test program.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string Xdo(const std::string& args) {
  // timeout ends a hung xdotool after 10 s with a non-zero exit, and 2>&1 merges its error text
  // into the output, so the thrown message carries xdotool's own complaint.
  const std::string command = "timeout 10 xdotool " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose gives the command's wait status; anything but a clean zero exit, a time-out included,
  // throws.
  const int status = pclose(pipe);
  if (status != 0) throw std::runtime_error("xdotool " + args + " failed: " + out);
  return out;
}

unsigned long FindWindow(const std::string& name) {
  // The ^ and $ anchors make the whole name match; --sync makes xdotool wait until a window
  // matches, and stoul reads the leading decimal id, stopping at the first line break.
  const std::string out = Xdo("search --sync --onlyvisible --name '^" + name + "$'");
  return std::stoul(out);  // the first id
}

unsigned long FindOtherWindow(const std::string& name, unsigned long other) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    std::string out;
    // Without --sync the search returns at once; Xdo throws on any failing run, and catching it
    // leaves out empty so the loop sleeps and searches again.
    try {
      out = Xdo("search --onlyvisible --name '^" + name + "$'");
    } catch (const std::exception&) {
    }
    // Walks the output line by line: with other = 12 and output "12\n34\n", the first line is
    // skipped and 34 is returned.
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && std::stoul(line) != other) return std::stoul(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached only after 15 s without a match other than `other`.
  return 0;
}

bool WindowExists(unsigned long window) {
  DisplayPtr d = Open();
  // The previous handler is kept so it can be restored once the queries are done.
  auto previous = XSetErrorHandler(IgnoreErrors);
  XWindowAttributes a;
  const bool viewable = XGetWindowAttributes(d.get(), window, &a) != 0 && a.map_state == IsViewable;
  // XSync makes the server answer every request while IgnoreErrors is still installed, so an error
  // for a vanished window lands there and the function just reports false.
  XSync(d.get(), False);
  XSetErrorHandler(previous);
  return viewable;
}

void Focus(unsigned long window) { Xdo("windowfocus --sync " + std::to_string(window)); }
void Type(const std::string& text) { Xdo("type --delay 20 '" + text + "'"); }
void Key(const std::string& keys) { Xdo("key --delay 20 " + keys); }

void Click(unsigned long window, int x, int y) {
  // A synced move to where the pointer already is waits forever: a step beside
  // the point first, unsynced, so the synced one always moves.
  const std::string w = std::to_string(window);
  // For x = 10, y = 20 this runs one xdotool command: an unsynced move to 11,21, a synced move to
  // 10,20, then a left click.
  Xdo("mousemove --window " + w + " " + std::to_string(x + 1) + " " + std::to_string(y + 1) + " mousemove --sync --window " +
      w + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void RequestClose(unsigned long window) {
  DisplayPtr d = Open();
  // Zero-initialised so the client message's unset fields carry no garbage.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  // Format 32 makes data.l hold longs: the WM_DELETE_WINDOW atom first, then the timestamp.
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask Xlib sends the event to the client that created the window.
  XSendEvent(d.get(), window, False, NoEventMask, &e);
  // Syncing makes sure the event reached the server before DisplayPtr closes the connection.
  XSync(d.get(), False);
}

unsigned long TransientFor(unsigned long window) {
  DisplayPtr d = Open();
  Window owner = 0;
  // Without a WM_TRANSIENT_FOR property the call fails and 0 is returned.
  if (!XGetTransientForHint(d.get(), window, &owner)) return 0;
  return owner;
}

Point WindowOrigin(unsigned long window) {
  DisplayPtr d = Open();
  auto previous = XSetErrorHandler(IgnoreErrors);
  int x = 0, y = 0;
  Window child = 0;
  // Translating the window's 0,0 into root coordinates gives its top left corner; an error for a
  // vanished window goes to IgnoreErrors.
  XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child);
  XSync(d.get(), False);
  XSetErrorHandler(previous);
  return {x, y};
}

std::vector<unsigned long> PopupWindows() {
  DisplayPtr d = Open();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> out;
  // Only direct children of the root are examined; if the query fails the result stays empty.
  if (!XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &count)) return out;
  // A window may go between the two requests.
  auto previous = XSetErrorHandler(IgnoreErrors);
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    // Only mapped, viewable children with override_redirect set are collected.
    if (XGetWindowAttributes(d.get(), children[i], &a) && a.map_state == IsViewable && a.override_redirect)
      out.push_back(children[i]);
  }
  XSync(d.get(), False);
  XSetErrorHandler(previous);
  // XQueryTree's child array belongs to the caller and must be released with XFree.
  if (children) XFree(children);
  return out;
}

Image Capture(unsigned long window) {
  DisplayPtr d = Open();
  XWindowAttributes a;
  if (!XGetWindowAttributes(d.get(), window, &a)) throw std::runtime_error("no such window");
  // ZPixmap with AllPlanes reads the whole window as full pixel values.
  XImage* x = XGetImage(d.get(), window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!x) throw std::runtime_error("XGetImage failed");
  Image image;
  image.width = a.width;
  image.height = a.height;
  image.pixels.resize(size_t(a.width) * size_t(a.height));
  // Keeping the low 24 bits of each XGetPixel value gives the 0x00RRGGBB layout Image expects on
  // the 24-bit screen XvfbServer starts.
  for (int y = 0; y < a.height; ++y)
    for (int xx = 0; xx < a.width; ++xx)
      image.pixels[size_t(y) * size_t(a.width) + size_t(xx)] = uint32_t(XGetPixel(x, xx, y)) & 0xFFFFFFu;
  // The XImage belongs to the caller; its pixels are copied out before it is destroyed.
  XDestroyImage(x);
  return image;
}

void SavePng(const Image& image, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened writes nothing and reports nothing.
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by longjmp back to this setjmp, which then returns non-zero and skips
  // the writing, so the cleanup below still runs.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    // 8 bits per channel, RGB without alpha: three bytes per pixel, matching the row buffer.
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // For p = 0x00C83020 the row gets 0xC8, 0x30, 0x20; each png_byte cast keeps only the low
        // byte of its shift.
        const uint32_t p = image.At(x, y);
        row[size_t(x) * 3] = png_byte(p >> 16);
        row[size_t(x) * 3 + 1] = png_byte(p >> 8);
        row[size_t(x) * 3 + 2] = png_byte(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  // png_destroy_write_struct accepts a null png or info, so this one call serves every path above.
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

void SaveScreenshot(const Image& image, const std::string& name) {
  const char* dir = std::getenv("PVPAD_SCREENSHOT_DIR");
  // Without PVPAD_SCREENSHOT_DIR the folder is relative, so it lands in the working directory.
  const std::filesystem::path folder = dir ? dir : "x11-screenshots";
  std::error_code ec;
  // Errors are ignored; SavePng then fails to open the file and writes nothing.
  std::filesystem::create_directories(folder, ec);
  SavePng(image, (folder / (name + ".png")).string());
}

int CountPixels(const Image& image, Rect r, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  // The region is clipped to the image: Rect{-5, 0, 10, 10} on an 8 by 8 image counts columns 0 to
  // 4 and rows 0 to 7.
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, image.height); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, image.width); ++x)
      if (test(image.At(x, y))) ++n;
  return n;
}

bool IsRed(uint32_t p) {
  const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
  // 0xC83020 (r 200, g 48, b 32) counts as red; 0xC86420 does not, since its g of 100 is not below
  // 100.
  return r > 160 && g < 100 && b < 100;
}

bool IsGreen(uint32_t p) {
  const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
  // Shift binds tighter than &, so these expressions extract the same channels as in IsRed.
  return g > 90 && r < 60 && b < 60;
}

bool IsDark(uint32_t p) {
  const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
  return r < 70 && g < 70 && b < 70;
}

bool Eventually(unsigned long window, const std::function<bool(const Image&)>& check, const std::string& shotName) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Image last;
  // At least one capture is always checked, even one taken after the deadline; Capture throws if
  // the window has gone.
  for (;;) {
    last = Capture(window);
    if (check(last)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // A failure is saved with a -failed suffix and a success under the plain name, so each call
      // leaves one screenshot.
      SaveScreenshot(last, shotName + "-failed");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  SaveScreenshot(last, shotName);
  return true;
}

}  // namespace pvpad::test::x11
