#pragma once
// A key line value of the HID keys store ("hidkeys.ini", "hidkeys.imp") from
// the openssl command, not from the driver's Blowfish: CBC keyed with the
// build passphrase's acting byte (a 16-byte key of that byte repeated has the
// same key schedule), IV = BF-ECB(0) under that key, upper-case hex.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "HidKeySettings.h"

namespace pvpad::test {

inline std::string UpperHex(const std::string& bytes) {
  std::string hex;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  return hex;
}

inline std::string OpenSslKeyValue(const std::string& folder, const std::string& key) {
  auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto openssl = [](const std::string& arguments) {
    return std::system(("openssl " + arguments + " -provider legacy -provider default </dev/null >/dev/null 2>&1").c_str()) == 0;
  };
  const std::string acting(generated::kHidKeyPassphrase, generated::kHidKeyPassphraseLength / 8);
  std::string keyHex;
  for (int i = 0; i < 16; ++i) keyHex += UpperHex(acting);
  const std::string f = folder + "/";
  write(f + "zero.bin", std::string(8, '\0'));
  write(f + "key.bin", key);
  EXPECT_TRUE(openssl("enc -bf-ecb -nopad -K " + keyHex + " -in " + f + "zero.bin -out " + f + "iv.bin"));
  const std::string iv = UpperHex(read(f + "iv.bin"));
  EXPECT_EQ(iv.size(), 16u);
  EXPECT_TRUE(openssl("enc -bf-cbc -nopad -K " + keyHex + " -iv " + iv + " -in " + f + "key.bin -out " + f + "enc.bin"));
  return UpperHex(read(f + "enc.bin"));
}

}  // namespace pvpad::test
