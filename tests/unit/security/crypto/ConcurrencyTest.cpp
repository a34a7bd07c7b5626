#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "security/crypto/Aes.h"
#include "security/crypto/HashByName.h"

namespace pvpad::crypto {
namespace {

// The string functions and the by-name hashes share no state: several threads at
// once, each on its first use of the lazily built tables, give the one-thread results.
TEST(CryptoConcurrency, StringFunctionsAndHashesOnManyThreads) {
  const std::string key = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
  const char* names[] = {"Tiger", "SHA-512", "RIPEMD-160", "MD5", "SHA-256"};
  constexpr int kThreads = 8, kRounds = 20;
  // Each thread records what it computed; the one-thread results come afterwards.
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        got[t].push_back(AesEncryptString("concurrent text", key));
        got[t].push_back(AesDecryptString(got[t].back(), key));
        for (const char* n : names) got[t].push_back(HashStringToHex("concurrent text", n));
      }
    });
  for (auto& th : threads) th.join();
  std::vector<std::string> expect;
  for (int i = 0; i < kRounds; ++i) {
    expect.push_back(AesEncryptString("concurrent text", key));
    expect.push_back("concurrent text ");
    for (const char* n : names) expect.push_back(HashStringToHex("concurrent text", n));
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expect) << "thread " << t;
}

}  // namespace
}  // namespace pvpad::crypto
