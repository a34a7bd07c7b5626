/*
 * Turns the layer's tablet name into finds by case-insensitive word matches; interlink, epad and
 * topaz win regardless of the enable flags.
 */
#include "devices/tablet/WintabFinds.h"

#include "platform/Codepage.h"

namespace pvpad {

std::vector<TDeviceKind> WintabFindKinds(const std::string& name, bool enableWintabDevices, bool enableTabletPC) {
  if (name.empty()) return {dkNoDevice};
  const std::string lower = platform::AnsiLowerCase(name);
  const auto has = [&](const char* text) { return lower.find(text) != std::string::npos; };
  // This is checked before topaz, so "Topaz ePad" gives dkInterlink.
  if (has("interlink") || has("epad")) return {dkInterlink};
  if (has("topaz")) return {dkTopaz};
  std::vector<TDeviceKind> kinds;
  if (has("wacom") && enableTabletPC) kinds.push_back(dkTabletPC);
  if (enableWintabDevices) kinds.push_back(dkWintab);
  return kinds;
}

}  // namespace pvpad
