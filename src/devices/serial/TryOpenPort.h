#pragma once
// The retrying port opener of the serial pads.
#include <functional>
#include <string>
#include <string_view>

namespace pvpad {

// One opening attempt: true when the port is open; false when it is not, with
// the port error's text in `errorText` (empty when the attempt just failed).
// Errors other than port errors are thrown and reach TryOpenPort's caller.
using PortOpenAttempt = std::function<bool(std::string& errorText)>;

// Opens with up to `tries` attempts (at least one), logging under `prefix` when
// `log` is set. A failed attempt that took more than 1000 ms is not repeated:
// a port that is slow to fail will not open on the next try either.
bool TryOpenPort(const PortOpenAttempt& attempt, std::string_view portName, int tries, bool log,
                 std::string_view prefix);

}  // namespace pvpad
