/*
 * Reads who and where the code runs. MachineId32 tries two machine-id files in turn and folds the
 * first that parses into 32 bits; UserName looks up the effective user in the password database,
 * falls back to $USER, converts the name and caps its length.
 */
#include "platform/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Codepage.h"
#include "platform/FileIo.h"

namespace pvpad::platform {
namespace {

// The file holds 32 lower-case hex digits and a line end.
bool ParseMachineId(const std::string& text, uint32_t& id) {
  if (text.size() < 32) return false;
  uint32_t words[4] = {};
  for (int i = 0; i < 32; ++i) {
    char c = text[size_t(i)];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    // Each word takes eight hex digits, most significant first; anything after the 32nd character,
    // such as the line end, is ignored.
    words[i / 8] = (words[i / 8] << 4) | d;
  }
  id = words[0] ^ words[1] ^ words[2] ^ words[3];
  return true;
}

}  // namespace

uint32_t MachineId32() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string text;
    uint32_t id = 0;
    if (ReadWholeFile(path, text) && ParseMachineId(text, id)) return id;
  }
  return 0;
}

std::string UserName() {
  std::string name;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // A 16384-byte buffer is used when sysconf gives no limit; an entry too large for it makes the
  // lookup fail and $USER is used.
  std::string buffer(size > 0 ? size_t(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    name = found->pw_name;
  if (name.empty())
    if (const char* user = std::getenv("USER")) name = user;
  name = Utf8ToAnsi(name);
  // The cap applies after conversion, so it counts converted bytes.
  if (name.size() > 256) name.resize(256);
  return name;
}

}  // namespace pvpad::platform
