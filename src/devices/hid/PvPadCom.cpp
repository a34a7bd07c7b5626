/*
 * Loads the pad library when constructed and keeps it loaded until destroyed; a failed load
 * throws.
 */
#include "devices/hid/PvPadCom.h"

#include <stdexcept>

#include "platform/DynamicLibrary.h"

namespace pvpad {

TPvPadCom::TPvPadCom(const std::string& path) : FPath(path) {
  std::string error;
  FLibrary = platform::DynamicLibrary::Open(path, &error);
  if (!FLibrary) throw std::runtime_error("unable to load " + path + ": " + error);
}

TPvPadCom::~TPvPadCom() = default;

}  // namespace pvpad
