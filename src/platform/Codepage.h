#pragma once
// 8-bit text is Windows-1252 everywhere in the driver; UTF-16 is std::u16string.
// Every conversion between the three encodings goes through these helpers.
#include <string>
#include <string_view>

namespace pvpad::platform {

std::u16string AnsiToUtf16(std::string_view ansi);
// Characters that Windows-1252 cannot hold become '?'.
std::string Utf16ToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

// Case folding of Windows-1252 (ASCII letters and the accented letters of the
// code page), never the process locale.
char AnsiLowerChar(char c);
char AnsiUpperChar(char c);
std::string AnsiLowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
// Compares the case-folded bytes: <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

char16_t WideLowerChar(char16_t c);
std::u16string WideLowerCase(std::u16string_view s);
bool WideSameText(std::u16string_view a, std::u16string_view b);

}  // namespace pvpad::platform
