#pragma once
// Factories of the encryptor family and the one-call functions over 8-bit
// strings. The AES and Blowfish ciphers' exceptions pass to the caller; what a
// function made is released in every case.
#include <cstdint>
#include <memory>
#include <string>

#include "security/encryptors/EncryptorBase.h"
#include "security/encryptors/Passphrase.h"

namespace pvpad {

// Null for an algorithm outside the enumeration.
std::unique_ptr<TEncryptorBase> CreateEncryptor(const TEncryptorParent& AParent, TEncAlgorithm Algorithm);
// eaRSA or eaRsaOpenSsl (seeded with 56 bytes of GetBackgroundSeed); else null.
std::unique_ptr<TEncryptorBase> CreateRsaEncryptor(const TEncryptorParent& AParent, TEncAlgorithm Algorithm);
// SHA-512 of the seed pool under its lock; copies min(n, 64) bytes, returns that count.
int32_t GetBackgroundSeed(void* dest, int32_t n);

bool CryptString(const TEncryptorParent& AParent, TEncAlgorithm Algorithm, const TEncKey& Key,
                 const std::string& Data, std::string& Result, bool Encrypt);
bool CryptStringWithKeyBytes(const TEncryptorParent& AParent, TEncAlgorithm Algorithm, const std::string& Data,
                             const std::string& KeyBytes, bool Encrypt, std::string& Result);
// Blowfish with the extended passphrase as key.
bool CryptWithPassphrase(const std::string& Data, const std::string& Passphrase, bool Encrypt,
                         std::string& Result);
bool DecryptWithPassphrase(const std::string& Data, const std::string& Passphrase, std::string& Result);
bool DecryptStringWithKey(const TEncryptorParent& AParent, const TEncKey& Key, const std::string& Data,
                          std::string& Result);
bool BlockAESDecryptString(const TEncryptorParent& AParent, const std::string& KeyBytes, const std::string& Data,
                           std::string& Result);
bool AESskEncryptString(const TEncryptorParent& AParent, const std::string& KeyBytes, const std::string& Data,
                        std::string& Result);
bool AESskDecryptString(const TEncryptorParent& AParent, const std::string& KeyBytes, const std::string& Data,
                        std::string& Result);

// "aes"/"aessk": AES-sk; "blockaes": block AES; any other name Blowfish, and
// the name becomes "Blowfish". Compared lower-case.
void CreateEncryptorByName(std::string& AlgorithmName, std::unique_ptr<TEncryptorBase>& Encryptor,
                           std::unique_ptr<TEncKey>& Key, const TEncryptorParent& AParent);
void AssignKeyBytes(TEncKey& Key, const std::string& KeyBytes);
int32_t EncryptBufferByName(TEncBlock& Output, const void* Source, uint32_t Size, const TEncryptorParent& AParent,
                            const std::string& KeyBytes, std::string& AlgorithmName);
int32_t DecryptBufferByName(TEncBlock& Output, const void* Source, uint32_t Size, const TEncryptorParent& AParent,
                            const std::string& KeyBytes, std::string& AlgorithmName);
void EncryptStringByName(std::string& Result, const std::string& Data, std::string& AlgorithmName,
                         const TEncryptorParent& AParent, const std::string& KeyBytes);
void DecryptStringByName(std::string& Result, const std::string& Data, std::string& AlgorithmName,
                         const TEncryptorParent& AParent, const std::string& KeyBytes);

}  // namespace pvpad
