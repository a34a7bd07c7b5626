#pragma once
// The key pair in one process-wide name=value list, lost when the process
// ends (option 0x4000); names have "_" for ".".
#include "security/encryptors/KeyPairStorageBase.h"

namespace pvpad {

class TKeyPairStorageMemory final : public TKeyPairStorageBase {
 public:
  TKeyPairStorageMemory(PKeyPairStorageId PStorageId, bool PasswordRequired);

 protected:
  void WriteData(const std::string& Name, const std::string& Data) override;
  bool ReadData(const std::string& Name, std::string& Data) override;
};

// Empties the process's list (tests).
void ClearKeyPairMemoryStore();

}  // namespace pvpad
