#pragma once
// isRedorAvailable's work: whether the pad of a settings string is attached.
#include <string>

namespace pvpad {

// A serial pad answers on its port with its type; a HID pad answers the
// factory's object (and a pad with an identity confirms it); a Wintab or
// TabletPC device counts as present.
bool IsRedorAvailable(const std::string& settings);

}  // namespace pvpad
