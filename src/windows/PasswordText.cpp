/*
 * Converts edit text to Windows-1252 only when the mapping is exact, and hashes it with SHA-256,
 * wiping intermediate copies.
 */
#include "windows/PasswordText.h"

#include "platform/Codepage.h"
#include "platform/Form.h"
#include "security/crypto/Hash.h"

namespace pvpad {
namespace {

void Wipe(std::u16string& text) {
  // Written through a volatile pointer so the zeroing is not removed as a dead store before clear.
  volatile char16_t* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

std::optional<std::string> PasswordToAnsi(std::string_view utf8) {
  std::u16string wide = platform::Utf8ToUtf16(utf8);
  std::string ansi = platform::Utf16ToAnsi(wide);
  std::u16string back = platform::AnsiToUtf16(ansi);
  // Converting back and comparing catches any character that the code page cannot hold.
  const bool exact = back == wide;
  Wipe(wide);
  Wipe(back);
  if (exact) return ansi;
  platform::WipeString(ansi);
  return std::nullopt;
}

std::string PasswordHash(std::string_view ansi) {
  crypto::TDCP_sha256 hash;
  hash.Init();
  hash.Update(ansi.data(), uint32_t(ansi.size()));
  std::string digest(32, '\0');
  hash.Final(digest.data());
  return digest;
}

}  // namespace pvpad
