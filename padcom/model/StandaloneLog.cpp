// The backend's thread tops log through the library's log callback; programs
// that link the model without the library (unit tests, benchmark, fuzz target)
// get their lines on stderr.
#include <iostream>
#include <string>

namespace padcom {

void Log(const std::string& utf8) { std::cerr << "padcom log: " << utf8 << '\n'; }

}  // namespace padcom
