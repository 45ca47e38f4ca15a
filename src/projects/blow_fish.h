#pragma once

#include <cstdint>

#include "projects/cipher.h"

namespace marlo::projects {

// Blowfish: 16 rounds over a 64-bit block, an 18-word P-array and four S-boxes of 256 words, all
// starting from the hexadecimal digits of pi. The key bytes are taken cyclically, four to a word,
// the first byte most significant; any length is accepted (an empty key leaves the pi digits
// unmixed, beyond 72 bytes the rest is not used). A block is two big-endian words: left, right.
//
// Without SetKey the instance ciphers with the bare pi schedule. Not thread-safe.
class TBlowFish : public TCipher {
 public:
  static constexpr int kRounds = 16;

  TBlowFish();

  QString AlgorithmName() const override { return QStringLiteral("BlowFish"); }
  int BlockSize() const override { return 8; }
  void SetKey(const uint8_t* key, int length) override;
  void EncryptBlock(const uint32_t* in, uint32_t* out) override;
  void DecryptBlock(const uint32_t* in, uint32_t* out) override;
  void StoreBlock(const uint32_t* words, uint8_t* bytes) const override;
  void LoadBlock(const uint8_t* bytes, uint32_t* words) const override;

 private:
  static const uint32_t kInitP[kRounds + 2];
  static const uint32_t kInitS[4][256];

  uint32_t Round(uint32_t x) const;
  void Encipher(uint32_t& left, uint32_t& right) const;
  void Decipher(uint32_t& left, uint32_t& right) const;

  uint32_t FP[kRounds + 2];
  uint32_t FS[4][256];
};

}  // namespace marlo::projects
