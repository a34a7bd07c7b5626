// The text-record reader on any text; what the writer makes of a record it
// read must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "record/BioData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pvpad;
  if (size == 0) return 0;
  std::u16string text;
  if (data[0] & 1) {
    // UTF-16 code units, to reach the code-page conversion too.
    for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  } else {
    for (size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);
  }
  TBioData record;
  try {
    record.Parse(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (record.OutputFrames.size() != record.InputFrames.size()) std::abort();
  record.Fit({0, 0, 399, 99}, 10);
  (void)record.GetDrawData();
  const std::string once = record.GetAsString();
  TBioData again;
  try {
    again.ParseAnsi(once);
  } catch (const std::runtime_error&) {
    std::abort();  // the writer's own text must read
  }
  const size_t expected = record.InputFrames.size() - (again.InputDeviceType == dkTabletPC &&
                                                       record.InputFrames.size() > 1);
  if (again.InputFrames.size() != expected) std::abort();
  return 0;
}
