#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "projects/cipher.h"

namespace marlo::projects {

// How the last chunk of a stream is filled up to whole blocks.
enum class TCryptPadding : uint8_t {
  // No padding: the plain text must be whole blocks, and nothing is taken off on deciphering.
  cpNone = 0,
  // p = block size - (length mod block size) bytes of value p are appended (1..block size, a
  // whole block when the length is already a multiple); deciphering drops as many bytes as the
  // last byte says.
  cpCount = 1,
};

// A block-cipher mode with streaming: enciphers and deciphers whole streams through a cipher,
// chunk by chunk, keeping the chain value between the blocks. Owns the cipher when told so.
//
// Not thread-safe: one stream at a time, one thread at a time.
class TCrypt {
 public:
  static constexpr int kChunkSize = 8192;

  // Sets the key on the cipher (the key text's bytes), copies min(block size, IV length) bytes of
  // the IV (the rest of the IV block stays zero). Raises ECryptError without a cipher or for a
  // block size that does not divide the chunk size; an owned cipher is freed then too.
  TCrypt(const QByteArray& key, TCipher* cipher, const uint8_t* iv, int ivLength,
         TCryptPadding padding, bool ownsCipher);
  virtual ~TCrypt();
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;

  // One block through the chain; in and out may be the same buffer.
  virtual void EncryptChainBlock(const uint8_t* in, uint8_t* out) = 0;
  virtual void DecryptChainBlock(const uint8_t* in, uint8_t* out) = 0;
  virtual void ResetForEncrypt() = 0;
  virtual void ResetForDecrypt() = 0;
  // Pads the length bytes at buffer (which has room for one more block) and returns the new
  // length. Raises ECryptError when no padding is set and the length is not whole blocks.
  virtual int Pad(uint8_t* buffer, int length);

  // Enciphers the whole source (from its start) onto the destination's position: full chunks as
  // they come, the last chunk padded. Raises the streams' errors and ECryptError.
  void EncryptStream(core::TStream& source, core::TStream& destination);
  // Deciphers the whole source (from its start): it must be whole blocks; with count padding the
  // last block's last byte must be 1..block size, and that many bytes are dropped. An empty source
  // gives nothing. Raises ECryptError for a source that breaks these rules (nothing of the last
  // chunk is written then).
  void DecryptStream(core::TStream& source, core::TStream& destination);

  TCipher& Cipher() const { return *FCipher; }
  TCryptPadding Padding() const { return FPadding; }
  int BlockSize() const { return FBlockSize; }

 protected:
  TCryptPadding FPadding;
  TCipher* FCipher;
  int FBlockSize;
  std::vector<uint8_t> FIV;
  std::vector<uint8_t> FChain;
  std::vector<uint8_t> FScratch;
  std::vector<uint32_t> FWordsIn, FWordsOut;
  bool FOwnsCipher;

 private:
  std::unique_ptr<TCipher> FOwnedCipher;
};

// Cipher-block chaining. Enciphering: chain := E(chain XOR plain); the output is the chain.
// Deciphering: output := D(cipher) XOR chain; chain := cipher. Both resets put the IV in the chain.
class TCryptCBC : public TCrypt {
 public:
  using TCrypt::TCrypt;
  void EncryptChainBlock(const uint8_t* in, uint8_t* out) override;
  void DecryptChainBlock(const uint8_t* in, uint8_t* out) override;
  void ResetForEncrypt() override;
  void ResetForDecrypt() override;
};

}  // namespace marlo::projects
