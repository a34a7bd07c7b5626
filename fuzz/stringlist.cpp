// The 8-bit string list's readers of outside text: files in any encoding,
// comma and delimited text, name=value lookups, and the text wrapper.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/AnsiStringList.h"
#include "base/Helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto mode = pvpad::TAnsiEncoding(data[0] % 5);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  pvpad::TAnsiStringList list;
  list.DecodeText(text, mode);
  const std::string saved = list.Text();
  pvpad::TAnsiStringList again;
  again.SetText(saved);
  if (again.Text() != saved) __builtin_trap();  // the text form reads back unchanged

  pvpad::TAnsiStringList comma;
  comma.SetCommaText(text);
  const std::string joined = comma.CommaText();
  pvpad::TAnsiStringList back;
  back.SetCommaText(joined);
  if (back.Count() != comma.Count()) __builtin_trap();
  for (int i = 0; i < comma.Count(); ++i)
    if (back.Get(i) != comma.Get(i)) __builtin_trap();

  if (list.Count() > 0) (void)list.Values(list.Names(0));
  list.SetSorted(true);
  (void)pvpad::WrapTextByChars(text, data[0] % 40, " \r");
  (void)pvpad::ConvertAnsiOem(text, data[0] & 1);
  return 0;
}
