#pragma once
// Choosing and confirming the pad: the bodies of the pad-choice exports that
// capture control calls as well (the settings applied, the quick pad check,
// the configuration, the admission checks).
#include <cstdint>
#include <string>
#include <string_view>

namespace pvpad {

struct DriverGlobals;
struct TDeviceParams;

// setPadSettings: the configured device, its identity, port and type; False
// (last error 8) when the device key is refused.
bool ApplyPadSettings(const std::string& settings);
// getPadSettings: the configuration window; empty when cancelled.
std::string ChoosePadSettings(const std::string& settings, bool useForm2);
// configurePad. `settings` is the caller's text, kept within `capacity`.
bool ConfigurePad(std::string_view command, bool useForm2, bool autoSearch, bool useRegistry,
                  std::string& settings, int32_t capacity);
// Finds or confirms the pad of `settings` (tries, the blind search or the
// configuration window); stores and applies a changed string.
bool FastGetDeviceSettings(bool checkpad, bool allowDialog, bool noAutoSearch, bool useRegistry,
                           std::string& settings, int32_t capacity);

// 0, or the last-error code of a pad that is not admitted (6) or that another
// program has open (7). `stored`: the parameters come from a settings string,
// whose serial number is in its settings-safe form.
int32_t IsPadAllowed(const TDeviceParams& params, bool stored = false);
bool CheckDevicePublicKey1();

// `text` cut to `capacity` characters (and never more than 255).
std::string WithinCapacity(std::string_view text, int32_t capacity);

}  // namespace pvpad
