#include "windows/WindowServices.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "base/FileLog.h"
#include "platform/WindowThread.h"

namespace pvpad {
namespace {

// Installed at load and by tests, before any window runs; read by reference afterwards.
TWindowServices& Installed() {
  static TWindowServices services;
  return services;
}

}  // namespace

const TWindowServices& WindowServices() { return Installed(); }

void InstallWindowServices(TWindowServices services) { Installed() = std::move(services); }

void CheckServiceCall(std::string_view name, bool installed) {
  const std::string label = "WindowServices." + std::string(name);
  if (platform::CurrentWindowThread().IsWindowThread()) {
    GetFileLog().AddLine(label + ": refused on the window thread.");
    throw std::logic_error(label + ": refused on the window thread");
  }
  if (!installed) throw std::runtime_error(label + ": not installed");
}

}  // namespace pvpad
