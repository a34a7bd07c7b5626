// A host program with FLTK of its own (the shared library): it shows its
// window, loads libpvpad.so from the folder given, calls exports, unloads it,
// and checks after each step that its own toolkit state is untouched and its
// loop still runs. Exit code 0 when all held.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int g_ticks = 0;

void Tick(void*) { ++g_ticks; }

// The loop runs a timer of the host's and its window is still the host's only one.
bool HostLoopRuns(Fl_Window& window, const char* step) {
  const int before = g_ticks;
  Fl::add_timeout(0.01, Tick);
  for (int i = 0; i < 200 && g_ticks == before; ++i) Fl::wait(0.05);
  const bool ok = g_ticks > before && window.shown() && Fl::first_window() == &window && Fl::next_window(&window) == nullptr;
  if (!ok) std::fprintf(stderr, "host: toolkit disturbed %s\n", step);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Fl_Window window(240, 80, "FLTK host");
  Fl_Box label(10, 10, 220, 60, "host window");
  window.end();
  window.show();
  if (!HostLoopRuns(window, "before loading")) return 1;

  const std::string path = std::string(argv[1]) + "/libpvpad.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "host: %s\n", dlerror());
    return 1;
  }
  // The driver's FLTK symbols are its own: none is visible to the host.
  if (dlsym(library, "_ZN2Fl4waitEd") || dlsym(library, "fl_display")) {
    std::fprintf(stderr, "host: the driver exports FLTK symbols\n");
    return 1;
  }
  using SetLong = void (*)(uint32_t, intptr_t);
  using GetLong = intptr_t (*)(uint32_t);
  auto setLong = reinterpret_cast<SetLong>(dlsym(library, "SetDriverLong"));
  auto getLong = reinterpret_cast<GetLong>(dlsym(library, "GetDriverLong"));
  if (!setLong || !getLong) return 1;
  setLong(28, intptr_t(4242));
  if (getLong(28) != 4242) {
    std::fprintf(stderr, "host: export answered wrongly\n");
    return 1;
  }
  if (!HostLoopRuns(window, "after calling exports")) return 1;
  dlclose(library);
  if (!HostLoopRuns(window, "after unloading")) return 1;
  return 0;
}
