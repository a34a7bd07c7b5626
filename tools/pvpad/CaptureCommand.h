#pragma once
// pvpad capture: a signature through the library's exported functions, from
// a virtual serial pad (the default) or from a real pad (its settings string
// or the configured one), written as pictures, the text record and a frame table.
#include <string>

namespace pvpad::tool {

class Library;

struct CaptureOptions {
  int seconds = 0;      // 0: until the pen has rested for a while after the first frame
  std::string out = ".";
  std::string script;   // empty: the virtual pad's built-in sample signature
  std::string settings; // a real pad's settings string (--settings)
  bool configured = false;  // the configured pad (--configured)
  bool RealPad() const { return configured || !settings.empty(); }
};

// "" when the arguments are sound, else the fault naming the argument.
std::string ParseCaptureOptions(int argc, char** argv, CaptureOptions& options);
// "" when the output folder can be written and the script read.
std::string CheckCaptureFiles(const CaptureOptions& options);
int Capture(const Library& library, const CaptureOptions& options);

}  // namespace pvpad::tool
