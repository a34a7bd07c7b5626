#include "model/DeviceKindFilter.h"

#include <array>

#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Registry.h"

namespace pvpad {

namespace {

struct TKindName {
  std::string_view Name;
  TDeviceKindSet Kinds;
};
// Model names; the generic "vireoGlyph" counts only when none of these is found.
constexpr std::array<TKindName, 8> kModelNames{{
    {"vireoGlyphV1", {6}},
    {"vireoGlyphV3", {9}},
    {"vireoGlyphTinzel", {10, 11, 12}},
    {"vireoGlyphRoamix", {13}},
    {"vireoGlyphPlushen", {15}},
    {"vireoGlyphPurevon", {14}},
    {"vireoGlyphVintor", {16}},
    {"vireoGlyphVitalix", {17}},
}};
constexpr std::array<TKindName, 3> kFamilyNames{{
    {"Wintab", {3, 4, 5}},
    {"TabletPC", {2, 8}},
    {"Serial", {1}},
}};

std::string ReadValue(platform::Hive hive, std::string_view key) {
  return platform::Registry::ReadString(hive, key, "Allowed device types").value_or(std::string());
}

}  // namespace

TDeviceKindSet KindsNamedBy(std::string_view text) {
  TDeviceKindSet kinds;
  bool modelFound = false;
  for (const TKindName& n : kModelNames) {
    if (text.find(n.Name) != std::string_view::npos) {
      kinds = kinds + n.Kinds;
      modelFound = true;
    }
  }
  if (!modelFound && text.find("vireoGlyph") != std::string_view::npos) kinds = kinds + PadHidKinds;
  for (const TKindName& n : kFamilyNames)
    if (text.find(n.Name) != std::string_view::npos) kinds = kinds + n.Kinds;
  return kinds;
}

TDeviceKindSet ReadRegistryRestrictions() {
  const std::string machine = ReadValue(platform::Hive::LocalMachine, "SOFTWARE\\Pennavox\\driver");
  const std::string user = ReadValue(platform::Hive::CurrentUser, "Software\\Pennavox\\driver");
  // A value that names no kind restricts nothing.
  const TDeviceKindSet machineKinds = KindsNamedBy(machine);
  const TDeviceKindSet userKinds = KindsNamedBy(user);
  if (machineKinds.Empty()) return userKinds;
  if (userKinds.Empty()) return machineKinds;
  const TDeviceKindSet both = machineKinds * userKinds;
  return both.Empty() ? kNoKindAllowed : both;
}

void TDeviceKindFilter::Clear() {
  FAllowedKinds = 0;
  FRegistryRestrictions = ReadRegistryRestrictions().Mask();
}

void TDeviceKindFilter::AddDeviceKind(int kind) {
  TDeviceKindSet one;
  one.Include(kind);
  FAllowedKinds.fetch_or(one.Mask());
}

TDeviceKindSet TDeviceKindFilter::GetAllowedKinds() const {
  const TDeviceKindSet allowed = AllowedKinds();
  const TDeviceKindSet registry = RegistryRestrictions();
  if (!allowed.Empty() && !registry.Empty()) return allowed * registry;
  if (!allowed.Empty()) return allowed;
  if (!registry.Empty()) return registry;
  return AllDeviceKinds;
}

void TDeviceKindFilter::CheckAllowed(TParamStrParser& settings) const {
  if (!IsAllowed(settings.Params.Kind)) settings.Clear();
}

std::string TDeviceKindFilter::CheckAllowed(const std::string& paramStr) const {
  TParamStrParser parser;
  parser.Parse(paramStr);
  return IsAllowed(parser.Params.Kind) ? paramStr : std::string(NoPadSettings);
}

}  // namespace pvpad
