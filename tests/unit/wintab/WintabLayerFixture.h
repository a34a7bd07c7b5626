/*
 * Loads a private copy of the built tablet layer with dlopen, resolves its Wintab and
 * PvWintabVirtual entry points into the function-pointer members, and can hand it a virtual tablet
 * file. The library is copied into a fresh temp folder first. dlopen of a path that is already
 * loaded returns the loaded instance, so each TLayerCopy gets its own layer and state only because
 * its path is new. The file reaches the layer either through Load or through the PVWINTAB_VIRTUAL
 * variable, which the layer reads on its first call. TRecordingSink hands the layer a WTSINK whose
 * callback appends each posted message under a mutex, so a test thread can read them while the
 * layer posts.
 */
#pragma once
// A copy of the built tablet layer, loaded as the driver loads it, with its
// virtual tablet described by a file of the test's; a sink that records what
// the layer posts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "WintabApi.h"

namespace pvwintab::test {

// The library as built, whose copy each TLayerCopy loads.
inline std::string BuiltLayer() { return std::string(PVPAD_BUILD_LIB_DIR) + "/libpvWintab.so"; }
inline std::string BuiltLayerWithoutCsrExt() {
  return std::string(PVPAD_BUILD_LIB_DIR) + "/variants/nocsrext/libpvWintab.so";
}

// One message the layer posted, with its arguments as given.
struct TPosted {
  uint32_t message;
  WT_WPARAM wParam;
  WT_LPARAM lParam;
};

class TRecordingSink {
 public:
  // The sink's user pointer is this object, so it must outlive any posting the layer does with it.
  TRecordingSink() : sink_{sizeof(WTSINK), &TRecordingSink::Post, this} {}
  const WTSINK* Sink() const { return &sink_; }
  // Returns a copy taken under the lock, so it can be read while the layer keeps posting.
  std::vector<TPosted> Messages() {
    std::scoped_lock lock(m_);
    return messages_;
  }
  std::size_t Count() {
    std::scoped_lock lock(m_);
    return messages_.size();
  }

 private:
  // Static because the sink holds a plain function pointer; the object comes back through user.
  static void Post(void* user, uint32_t message, WT_WPARAM w, WT_LPARAM l) {
    auto* self = static_cast<TRecordingSink*>(user);
    std::scoped_lock lock(self->m_);
    self->messages_.push_back({message, w, l});
  }
  WTSINK sink_;
  std::mutex m_;
  std::vector<TPosted> messages_;
};

class TLayerCopy {
 public:
  // tablet: the file's text; empty: no file is loaded.
  explicit TLayerCopy(const std::string& tablet, const std::string& library = BuiltLayer(),
                      bool throughEnvironment = false) {
    folder_ = pvpad::test::MakeTempFolder("wintab");
    const std::string copy = folder_ + "/libpvWintab.so";
    std::filesystem::copy_file(library, copy);
    const std::string file = folder_ + "/tablet.ini";
    // The temporary ofstream closes, and so flushes, at the end of this statement, before the file
    // is loaded below.
    if (!tablet.empty()) std::ofstream(file) << tablet;
    if (throughEnvironment) setenv("PVWINTAB_VIRTUAL", file.c_str(), 1);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
    Resolve();
    if (throughEnvironment) {
      // The variable must still be set for this first call; unsetting it afterwards keeps later
      // copies from reading it.
      Info(0, 0, nullptr);  // the layer reads the variable on its first call
      unsetenv("PVWINTAB_VIRTUAL");
    } else if (!tablet.empty() && !Load(file.c_str())) {
      throw std::runtime_error("tablet file refused: " + LastErrorText());
    }
  }
  ~TLayerCopy() {
    if (handle_) dlclose(handle_);
  }
  TLayerCopy(const TLayerCopy&) = delete;
  TLayerCopy& operator=(const TLayerCopy&) = delete;

  void* Symbol(const char* name) const { return dlsym(handle_, name); }
  template <class F>
  F Fn(const char* name) const {
    void* s = Symbol(name);
    // A missing export throws and names the symbol, where Symbol returns null.
    if (!s) throw std::runtime_error(std::string("missing ") + name);
    return reinterpret_cast<F>(s);
  }
  std::string LastErrorText() {
    char text[512];
    LastError(text, sizeof text);
    return text;
  }
  PvWintabCounters Counters() {
    PvWintabCounters c{};
    // The size field is filled in with the struct's own size before the call.
    c.size = sizeof c;
    CountersFn(&c);
    return c;
  }
  // The default context changed as the driver changes it for a capture.
  WT_LOGCONTEXTA CaptureContext(WT_UINT options = WT_CXO_MESSAGES | WT_CXO_CSRMESSAGES) {
    WT_LOGCONTEXTA c{};
    // Info returns the bytes it wrote, which must be the whole context.
    EXPECT_EQ(Info(WT_WTI_DEFCONTEXT, 0, &c), sizeof c);
    c.lcOutOrgX = c.lcOutOrgY = 0;
    c.lcOutExtX = c.lcInExtX;
    c.lcOutExtY = c.lcInExtY;
    c.lcOptions |= options;
    c.lcPktData = 0x15E0;
    c.lcBtnDnMask = c.lcBtnUpMask = 7;
    c.lcMsgBase = WT_DEFBASE;
    return c;
  }
  // Polls every 2 ms for about ms milliseconds (2500 polls for the 5000 default), then checks once
  // more after the last sleep.
  bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    for (int i = 0; i < ms / 2; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  // Null until Resolve fills them in from the loaded copy.
  decltype(&WTInfoA) Info = nullptr;
  decltype(&WTOpenA) Open = nullptr;
  decltype(&WTGetA) Get = nullptr;
  decltype(&WTClose) Close = nullptr;
  decltype(&WTPacketsGet) PacketsGet = nullptr;
  decltype(&WTPacket) Packet = nullptr;
  decltype(&WTEnable) Enable = nullptr;
  decltype(&WTQueueSizeGet) QueueSizeGet = nullptr;
  decltype(&WTQueueSizeSet) QueueSizeSet = nullptr;
  decltype(&PvWintabVirtualLoad) Load = nullptr;
  decltype(&PvWintabVirtualPlay) Play = nullptr;
  decltype(&PvWintabVirtualSet) Set = nullptr;
  decltype(&PvWintabVirtualWait) Wait = nullptr;
  decltype(&PvWintabVirtualCounters) CountersFn = nullptr;
  decltype(&PvWintabVirtualLastError) LastError = nullptr;
  const std::string& Folder() const { return folder_; }

 private:
  // Throws on the first export that is absent, so a constructed TLayerCopy has every pointer set.
  void Resolve() {
    Info = Fn<decltype(Info)>("WTInfoA");
    Open = Fn<decltype(Open)>("WTOpenA");
    Get = Fn<decltype(Get)>("WTGetA");
    Close = Fn<decltype(Close)>("WTClose");
    PacketsGet = Fn<decltype(PacketsGet)>("WTPacketsGet");
    Packet = Fn<decltype(Packet)>("WTPacket");
    Enable = Fn<decltype(Enable)>("WTEnable");
    QueueSizeGet = Fn<decltype(QueueSizeGet)>("WTQueueSizeGet");
    QueueSizeSet = Fn<decltype(QueueSizeSet)>("WTQueueSizeSet");
    Load = Fn<decltype(Load)>("PvWintabVirtualLoad");
    Play = Fn<decltype(Play)>("PvWintabVirtualPlay");
    Set = Fn<decltype(Set)>("PvWintabVirtualSet");
    Wait = Fn<decltype(Wait)>("PvWintabVirtualWait");
    CountersFn = Fn<decltype(CountersFn)>("PvWintabVirtualCounters");
    LastError = Fn<decltype(LastError)>("PvWintabVirtualLastError");
  }

  // The temp folder holding the library copy and tablet.ini.
  std::string folder_;
  void* handle_ = nullptr;
};

}  // namespace pvwintab::test
