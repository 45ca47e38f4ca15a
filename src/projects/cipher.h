#pragma once

#include <QString>
#include <cstdint>

#include "platform/exception.h"

namespace marlo::projects {

// Raised by the cipher and mode classes for a use they cannot serve (no cipher, a block size the
// mode cannot chain, a cipher text that is not whole blocks, a pad count outside the block).
MARLO_DECLARE_EXCEPTION(ECryptError, ENorkaException);

// A block cipher: one block in, one block out. A block travels as bytes outside the cipher and as
// 32-bit words inside it; LoadBlock and StoreBlock convert between the two. The base copies the
// bytes of one block unchanged (a cipher whose word layout is the machine's would keep that).
//
// Not thread-safe: an instance holds its key schedule; use one per thread.
class TCipher {
 public:
  TCipher() = default;
  virtual ~TCipher() = default;
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;

  virtual QString AlgorithmName() const = 0;
  // Bytes per block; at least 1.
  virtual int BlockSize() const = 0;
  // Takes a new key; the base has no key and ignores it.
  virtual void SetKey(const uint8_t* key, int length);
  // One block of words (BlockWordCount of them); in and out may be the same array.
  virtual void EncryptBlock(const uint32_t* in, uint32_t* out) = 0;
  virtual void DecryptBlock(const uint32_t* in, uint32_t* out) = 0;
  // Words of one block to its BlockSize bytes, and back.
  virtual void StoreBlock(const uint32_t* words, uint8_t* bytes) const;
  virtual void LoadBlock(const uint8_t* bytes, uint32_t* words) const;

  // Words that hold one block.
  int BlockWordCount() const { return (BlockSize() + 3) / 4; }
};

}  // namespace marlo::projects
