/*
 * Removes every copy of a folder from the OpenSSL search list, under the list's lock, with one
 * erase-remove pass.
 */
#include "security/encryptors/OpenSslSearch.h"

#include <algorithm>

namespace pvpad {

void TOpenSslSearchFolders::Remove(const std::string& folder) {
  std::scoped_lock lock(FLock);
  FFolders.erase(std::remove(FFolders.begin(), FFolders.end(), folder), FFolders.end());
}

}  // namespace pvpad
