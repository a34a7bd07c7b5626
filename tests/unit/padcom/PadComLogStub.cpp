// The backend's thread tops log through the library's log callback; this
// program links the backend without the library, so its lines go to stderr.
#include <iostream>
#include <string>

namespace padcom {

void Log(const std::string& utf8) { std::cerr << "padcom log: " << utf8 << '\n'; }

}  // namespace padcom
