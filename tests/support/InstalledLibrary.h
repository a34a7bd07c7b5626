#pragma once
// Loads a copy of the built library from a folder of its own, with a log INI
// that switches the log on, the way a host installs it; reads the log back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestEnvironment.h"

namespace pvpad::e2e {

inline const std::string kBuildLib = PVPAD_BUILD_LIB_DIR;

struct TInstallOptions {
  bool withDialogLibrary = true;
  std::string folder;  // empty: a new one; else this one, installed once
  // Not empty: the pad-communication library is copied beside the driver,
  // this text becomes its virtual pads file ("pads.ini"), PVPADCOM_VIRTUAL
  // names it from the construction on, and `PadCom()` reaches the copy's
  // control entries (PvVirtual*).
  std::string virtualHidPads;
};

// A folder holding libpvpad.so (and the dialog library), its log INI and log file.
class TInstalledLibrary {
 public:
  explicit TInstalledLibrary(TInstallOptions options = {}) {
    namespace fs = std::filesystem;
    folder_ = options.folder.empty() ? test::MakeTempFolder("lib") : options.folder;
    logFile_ = folder_ + "/pvpad.log";
    if (!options.virtualHidPads.empty()) InstallPadCom(options.virtualHidPads);
    if (fs::exists(folder_ + "/libpvpad.so")) return;
    fs::create_directories(folder_);
    fs::copy_file(kBuildLib + "/libpvpad.so", folder_ + "/libpvpad.so");
    if (options.withDialogLibrary)
      fs::copy_file(kBuildLib + "/libvgUiDriver.so", folder_ + "/libvgUiDriver.so");
    std::ofstream(folder_ + "/libpvpad_log.ini") << "[Common]\nEnabled=1\nFileName=" << logFile_ << "\n";
  }
  ~TInstalledLibrary() {
    Unload();
    if (padCom_) {
      dlclose(padCom_);
      unsetenv("PVPADCOM_VIRTUAL");
    }
  }
  TInstalledLibrary(const TInstalledLibrary&) = delete;
  TInstalledLibrary& operator=(const TInstalledLibrary&) = delete;

  void Load() {
    handle_ = dlopen((folder_ + "/libpvpad.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
  }
  void Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  template <class Fn>
  Fn Function(const char* name) const {
    void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
    if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Fn>(symbol);
  }
  const std::string& Folder() const { return folder_; }
  // The pads file of a library installed with `virtualHidPads`.
  std::string PadsFile() const { return folder_ + "/pads.ini"; }
  // An entry of the installed pad-communication library (the driver's own
  // copy, so the control calls reach the pads the driver sees).
  template <class Fn>
  Fn PadCom(const char* name) const {
    void* symbol = padCom_ ? dlsym(padCom_, name) : nullptr;
    if (!symbol) throw std::runtime_error(std::string("missing pad-communication entry ") + name);
    return reinterpret_cast<Fn>(symbol);
  }
  std::vector<std::string> LogLines() const { return ReadLog(logFile_); }

  // Lines of a UTF-16LE log file as UTF-8 (the texts here are ASCII).
  static std::vector<std::string> ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const unsigned c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (c == 0xFEFF) continue;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += c < 0x80 ? char(c) : '?';
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

 private:
  void InstallPadCom(const std::string& pads) {
    namespace fs = std::filesystem;
    fs::create_directories(folder_);
    const std::string copy = folder_ + "/libpvPadCom.so";
    if (!fs::exists(copy)) fs::copy_file(kBuildLib + "/libpvPadCom.so", copy);
    std::ofstream(PadsFile()) << pads;
    setenv("PVPADCOM_VIRTUAL", PadsFile().c_str(), 1);
    padCom_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!padCom_) throw std::runtime_error(dlerror());
  }

  std::string folder_;
  std::string logFile_;
  void* handle_ = nullptr;
  void* padCom_ = nullptr;
};

// The tablet layer copied into a library folder (before the driver is
// installed there), with its tablet file "tablet.ini" named by
// PVWINTAB_VIRTUAL; the copy is held open, so the driver's loads share it and
// Entry() reaches its control entries.
class TInstalledWintab {
 public:
  TInstalledWintab(const std::string& folder, const std::string& tablet, const std::string& layer = "") {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const std::string copy = folder + "/libpvWintab.so";
    fs::copy_file(layer.empty() ? kBuildLib + "/libpvWintab.so" : layer, copy, fs::copy_options::overwrite_existing);
    if (tablet.empty()) return;
    file_ = folder + "/tablet.ini";
    std::ofstream(file_) << tablet;
    setenv("PVWINTAB_VIRTUAL", file_.c_str(), 1);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
  }
  ~TInstalledWintab() {
    if (handle_) dlclose(handle_);
    unsetenv("PVWINTAB_VIRTUAL");
  }
  TInstalledWintab(const TInstalledWintab&) = delete;
  TInstalledWintab& operator=(const TInstalledWintab&) = delete;
  template <class Fn>
  Fn Entry(const char* name) const {
    void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
    if (!symbol) throw std::runtime_error(std::string("missing tablet layer entry ") + name);
    return reinterpret_cast<Fn>(symbol);
  }
  const std::string& File() const { return file_; }

 private:
  std::string file_;
  void* handle_ = nullptr;
};

inline bool EndsWith(const std::string& line, const std::string& text) {
  return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
}

// Index of the first line at or after `from` that ends with `text`; -1 when none.
inline int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < int(lines.size()); ++i)
    if (EndsWith(lines[i], text)) return i;
  return -1;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines) n += EndsWith(l, text) ? 1 : 0;
  return n;
}

// The texts appear in this order (other lines may come between them).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& texts, int from = 0) {
  int at = from;
  for (const std::string& text : texts) {
    const int found = FindLine(lines, text, at);
    if (found < 0) {
      std::string log;
      for (const auto& l : lines) log += "  " + l + "\n";
      return ::testing::AssertionFailure() << "\"" << text << "\" missing after line " << at << "; log:\n" << log;
    }
    at = found + 1;
  }
  return ::testing::AssertionSuccess();
}

using GetDriverLongFn = intptr_t (*)(uint32_t);
using FinalizeDLLFn = void (*)(uint8_t);
inline constexpr uint32_t kVersionMsId = 34;

}  // namespace pvpad::e2e
