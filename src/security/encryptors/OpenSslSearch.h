#pragma once
// Where the OpenSSL library (libcrypto.so.3) is looked for, and the random
// seed pool of the RSA encryptor. Both are made when the library is loaded and
// owned by the library root.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pvpad {

class TOpenSslSearchFolders {
 public:
  void Add(const std::string& folder) {
    std::scoped_lock lock(FLock);
    FFolders.push_back(folder);
  }
  std::vector<std::string> Folders() const {
    std::scoped_lock lock(FLock);
    return FFolders;
  }
  // Start-up adds its folder on every start; a restart must not grow the list.
  void Remove(const std::string& folder);

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FFolders;
};

// 56 random bytes mixed into the RSA padding, zero at load.
struct TRsaSeedPool {
  std::mutex Lock;
  std::array<uint8_t, 56> Bytes{};
};

// Progress reporting of the block-wise stream encryption: none by default.
struct TStreamCipherProgress {
  void (*Callback)(void* user, int64_t done, int64_t total) = nullptr;
  int32_t IntervalBytes = 64;
};

TOpenSslSearchFolders& GetOpenSslSearchFolders();
TRsaSeedPool& GetRsaSeedPool();
TStreamCipherProgress& GetStreamCipherProgress();

}  // namespace pvpad
