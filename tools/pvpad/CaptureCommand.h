#pragma once
// pvpad capture: a signature from a virtual serial pad through the library's
// exported functions, written as the text record and as a frame table.
#include <string>

namespace pvpad::tool {

class Library;

struct CaptureOptions {
  int seconds = 0;      // 0: until the pen has rested for a while after the first frame
  std::string out = ".";
  std::string script;   // empty: the pad's built-in sample signature
};

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options);
int Capture(const Library& library, const CaptureOptions& options);

}  // namespace pvpad::tool
