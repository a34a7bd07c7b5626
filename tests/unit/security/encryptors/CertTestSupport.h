#pragma once
// What the root-key and key-pair tests share: the openssl command with its
// output, a root of the tests' own in PEM and PKCS#12 forms, the process's
// OpenSSL binding and resource decipher, and a fixed pad's settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "KeyTestSupport.h"
#include "base/ResourceOverrides.h"
#include "model/ParamStrParser.h"
#include "platform/Time.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/ResourceDecipher.h"
#include "security/encryptors/RootKeysProvider.h"

namespace pvpad::certtest {

// The openssl command's standard output (stdin closed, errors dropped); the
// exit status in `status`.
inline std::string OpenSslOutput(const std::string& arguments, int* status = nullptr) {
  const std::string command = "openssl " + arguments + " </dev/null 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

inline std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

inline std::string UpperText(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  return s;
}

// Upper-case hex SHA-256 of the bytes, from the openssl command.
inline std::string OpenSslSha256Hex(const std::string& bytes) {
  const std::string file = test::MakeTempFolder("dgst") + "/in.bin";
  test::WriteFileBytes(file, bytes);
  const std::string out = OpenSslOutput("dgst -sha256 -r " + file);
  return UpperText(out.substr(0, 64));
}

// A root of the tests' own, as a CA certificate with the build root's
// extensions, in PEM files and PKCS#12 containers (current and legacy cipher).
struct TTestRoot {
  std::string folder, certPem, keyPem, p12, p12Legacy;
  std::string certFile() const { return folder + "/root.pem"; }
};

inline const TTestRoot& TestRoot() {
  static const TTestRoot root = [] {
    TTestRoot r;
    r.folder = test::MakeTempFolder("testroot");
    const std::string f = r.folder + "/";
    test::WriteFileBytes(f + "root.cnf",
                         "[req]\ndistinguished_name=dn\nx509_extensions=ext\nprompt=no\n"
                         "[dn]\nC=DE\nO=Test Root\nCN=Test Root CA\n"
                         "[ext]\nsubjectKeyIdentifier=hash\nbasicConstraints=critical,CA:TRUE\n"
                         "keyUsage=critical,keyCertSign,cRLSign\n");
    EXPECT_TRUE(test::OpenSslCommand("req -x509 -new -newkey rsa:2048 -noenc -sha256 -days 36525 -config " + f +
                                     "root.cnf -keyout " + f + "root.key -out " + f + "root.pem"));
    EXPECT_TRUE(test::OpenSslCommand("pkcs12 -export -in " + f + "root.pem -inkey " + f + "root.key -out " + f +
                                     "root.p12 -passout pass:secret"));
    EXPECT_TRUE(test::OpenSslCommand("pkcs12 -export -legacy -in " + f + "root.pem -inkey " + f + "root.key -out " +
                                     f + "legacy.p12 -passout pass:secret"));
    r.certPem = test::ReadFileBytes(f + "root.pem");
    r.keyPem = test::ReadFileBytes(f + "root.key");
    r.p12 = test::ReadFileBytes(f + "root.p12");
    r.p12Legacy = test::ReadFileBytes(f + "legacy.p12");
    return r;
  }();
  return root;
}

// The process's OpenSSL binding loaded, the built-in resources readable and no
// root override left behind.
class TCertFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitOpenSsl());
    SetResourceDecipher(&DecipherResource);
    DropOverrides();
  }
  void TearDown() override {
    DropOverrides();
    SetResourceDecipher(nullptr);
  }
  static void DropOverrides() {
    GetRootKeysProvider().OverridePublicKey(nullptr, 0, nullptr, nullptr);
    GetRootKeysProvider().OverridePrivateKey(nullptr, 0, nullptr, nullptr);
  }
  static TParamStrParser Pad(const std::string& uniqueId) {
    TParamStrParser psp;
    psp.Params.UniqueID = uniqueId;
    return psp;
  }
  static platform::LocalTime Stamp(int year, int month, int day, int hour, int minute, int second) {
    return platform::LocalTime{year, month, day, hour, minute, second, 0, 0};
  }
};

// Sets an environment variable for a scope, or unsets it (null), and restores it.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    tzset();
  }
  ~TScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
    tzset();
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace pvpad::certtest
