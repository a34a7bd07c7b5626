#pragma once
// Driving and looking at windows on the test's X server: xdotool for input
// (no window manager runs, so windows are found with --sync and focused with
// windowfocus), XGetImage for screenshots compared by region, PNG files for a person.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pvpad::test::x11 {

// Runs "xdotool <args>" (bounded by a time-out) and gives its output; throws on failure.
std::string Xdo(const std::string& args);
// The window with exactly this name, once it is visible.
unsigned long FindWindow(const std::string& name);
// Another visible window of this name than `other` (xdotool matches names without
// regard to case), once one shows within about 15 s; else 0.
unsigned long FindOtherWindow(const std::string& name, unsigned long other);
bool WindowExists(unsigned long window);
void Focus(unsigned long window);
void Type(const std::string& text);
void Key(const std::string& keys);
void Click(unsigned long window, int x, int y);
// Asks the window to close as its close box would (WM_DELETE_WINDOW).
void RequestClose(unsigned long window);
// The owner recorded in WM_TRANSIENT_FOR, or 0.
unsigned long TransientFor(unsigned long window);

struct Point {
  int x, y;
};
// The window's top left corner on the screen.
Point WindowOrigin(unsigned long window);
// The visible override-redirect windows on the root (the toolkit's menus among them).
std::vector<unsigned long> PopupWindows();

struct Rect {
  int x, y, width, height;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Image Capture(unsigned long window);
void SavePng(const Image& image, const std::string& path);
// Saves the image as <name>.png in the screenshot folder (PVPAD_SCREENSHOT_DIR, else ./x11-screenshots).
void SaveScreenshot(const Image& image, const std::string& name);
int CountPixels(const Image& image, Rect region, const std::function<bool(uint32_t)>& test);
bool IsRed(uint32_t rgb);
bool IsGreen(uint32_t rgb);  // the configuration window's success strip
bool IsDark(uint32_t rgb);   // text drawn in an active colour

// The configuration window's caption (the branding's default dialog caption)
// and the driver's registry key.
inline constexpr const char* kConfigCaption = "Pennavox Signature Device Driver";
inline constexpr const char* kDriverKey = "SOFTWARE\\Pennavox\\Driver";

// Repeats `check` on fresh screenshots until it holds or about 5 s have passed.
bool Eventually(unsigned long window, const std::function<bool(const Image&)>& check, const std::string& shotName);

}  // namespace pvpad::test::x11
