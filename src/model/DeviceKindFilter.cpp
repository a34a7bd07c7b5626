/*
 * Works out which device kinds may be used by combining a list the caller builds with the "Allowed
 * device types" registry value from the machine and user hives. KindsNamedBy turns the text of one
 * value into a kind set. ReadRegistryRestrictions intersects the sets from the two hives.
 * TDeviceKindFilter keeps the caller's list and that registry result as atomic masks and combines
 * them on every query. A registry change therefore reaches IsAllowed and both CheckAllowed
 * overloads only after construction or Clear.
 */
#include "model/DeviceKindFilter.h"

#include <array>

#include "model/ParamStr.h"
#include "model/ParamStrParser.h"
#include "platform/Registry.h"

namespace pvpad {

namespace {

std::string ReadValue(platform::Hive hive, std::string_view key) {
  return platform::Registry::ReadString(hive, key, "Allowed device types").value_or(std::string());
}

}  // namespace

TDeviceKindSet KindsNamedBy(std::string_view text) {
  TDeviceKindSet kinds;
  // A pad's model name ("vireoGlyphV3") names its kinds; the generic
  // "vireoGlyph" counts only when no model name is found.
  bool modelFound = false;
  for (const TKindRow& row : kKindRows) {
    // Rows with an empty filter name are skipped, and matching is a case-sensitive substring
    // search anywhere in the value.
    if (*row.FilterName == '\0' || text.find(row.FilterName) == std::string_view::npos) continue;
    kinds.Include(row.Kind);
    if (PadHidKinds.Contains(row.Kind)) modelFound = true;
  }
  // A model name such as "vireoGlyphV3" also contains "vireoGlyph", so the flag stops the generic
  // name from adding the other pad kinds. A value holding only "vireoGlyph" gets every kind in
  // PadHidKinds.
  if (!modelFound && text.find("vireoGlyph") != std::string_view::npos) kinds = kinds + PadHidKinds;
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
  // When both hives name kinds but share none, the bit-31 set is returned instead of an empty one,
  // because empty would mean no restriction at all.
  return both.Empty() ? kNoKindAllowed : both;
}

void TDeviceKindFilter::Clear() {
  FAllowedKinds = 0;
  // The registry is read again here, so edits made since construction take effect.
  FRegistryRestrictions = ReadRegistryRestrictions().Mask();
}

void TDeviceKindFilter::AddDeviceKind(int kind) {
  TDeviceKindSet one;
  one.Include(kind);
  // fetch_or sets the bit in one atomic step, so adds from several threads never drop each other's
  // kinds.
  FAllowedKinds.fetch_or(one.Mask());
}

TDeviceKindSet TDeviceKindFilter::GetAllowedKinds() const {
  const TDeviceKindSet allowed = AllowedKinds();
  const TDeviceKindSet registry = RegistryRestrictions();
  // For example, a caller list {a, b} and a registry set {b} give {b}. kNoKindAllowed meets a
  // caller list in nothing, so the result is empty and IsAllowed rejects every kind.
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
  // The kind is parsed from the string, and an allowed string is returned as given, not rebuilt
  // from the parser.
  return IsAllowed(parser.Params.Kind) ? paramStr : std::string(NoPadSettings);
}

}  // namespace pvpad
